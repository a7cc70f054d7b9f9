#pragma once

// The vector row of Yc48ToBgra over the operations of simd_sse2.hpp /
// simd_avx2.hpp. A unit is 8 pixels (48 source bytes, 32 written).
//
// The reference's chroma term ((C * k) >> 6) & -1024 is 1024 * floor(C * k /
// 65536), which is exactly the signed 16-bit multiply-high h of C and k, times
// 1024. So each colour is floor((255 * Y + 1024 * (h + 3)) / 4096), which is
// floor((floor(255 * Y / 1024) + h + 3) / 4) because h + 3 is whole; and
// floor(255 * Y / 1024) is the multiply-high of Y and 255 * 64. Everything
// stays within 16 bits, and a saturating pack does the clamp.
//
// The three 16-bit values of each pixel are taken apart by selecting lanes
// from the unit's three registers, which leaves the pixels in the order
// 0 3 6 1 4 7 2 5; the finished BGRA pixels are put back in order at the end.

#include <cstdint>

#include "pixels/yc48_to_bgra_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

template <class S>
void Yc48Step(const std::uint8_t* src, std::uint8_t* dst) {
    using V = typename S::V;
    const V a = S::LoadLanes(src, 48), b = S::LoadLanes(src + 16, 48), c = S::LoadLanes(src + 32, 48);
    // a = Y0 Cb0 Cr0 Y1 Cb1 Cr1 Y2 Cb2, b = Cr2 Y3 ... Y5, c = Cb5 Cr5 ... Cr7.
    const V y = S::template Select3<0x49, 0x92>(a, b, c);                                  // 0 3 6 1 4 7 2 5
    const V cb = S::RotateDown16(S::template Select3<0x92, 0x24>(a, b, c));                // from 5 0 3 6 1 4 7 2
    const V cr = S::template Shuffle32<0x39>(S::template Select3<0x24, 0x49>(a, b, c));    // from 2 5 0 3 6 1 4 7

    // floor(255 * Y / 1024) + 3, shared by the three colours.
    const V luma = S::Add16(S::MulHi16(y, S::Set16(255 * 64)), S::Set16(3));
    const V r16 = S::template SraI16<2>(S::Add16(luma, S::MulHi16(cr, S::Set16(22881))));
    const V g16 = S::template SraI16<2>(
        S::Add16(S::Add16(luma, S::MulHi16(cr, S::Set16(-11655))), S::MulHi16(cb, S::Set16(-5616))));
    const V b16 = S::template SraI16<2>(S::Add16(luma, S::MulHi16(cb, S::Set16(28919))));
    const V br = S::PackUS16(b16, r16);
    const V ga = S::PackUS16(g16, S::Set16(255));
    const V bg = S::UnpackLo8(br, ga), ra = S::UnpackHi8(br, ga);
    // Pixels 0 3 6 1 and 4 7 2 5; reorder each to 0 1 6 3 / 4 5 2 7 and trade
    // the third pixel between them.
    const V first = S::template Shuffle32<0x6C>(S::UnpackLo16(bg, ra));
    const V second = S::template Shuffle32<0x6C>(S::UnpackHi16(bg, ra));
    S::StorePair(dst, S::template Blend32<0x4>(first, second), S::template Blend32<0x4>(second, first));
}

template <class S>
void Yc48RowSimd(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    constexpr std::int32_t kStepPixels = 8 * S::kLanes;
    std::int32_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) Yc48Step<S>(src + 6 * x, dst + 4 * x);
    Yc48RowReference(src + 6 * x, dst + 4 * x, width - x);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
