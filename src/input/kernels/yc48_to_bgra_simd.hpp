#pragma once

// The vector row of Yc48ToBgra over the operations of simd_sse2.hpp /
// simd_avx2.hpp. A unit is 8 pixels (48 source bytes, 32 written).
//
// The reference's chroma term ((C * k) >> 6) & -1024 is 1024 * floor(C * k /
// 65536), which is exactly the signed 16-bit multiply-high of C and k, times
// 1024. So each colour is (255 * Y + 1024 * (high terms + 3)) >> 12: one
// multiply-add of (Y, terms + 3) with (255, 1024), a shift, and saturating
// packs for the clamp.
//
// The three 16-bit values of each pixel are taken apart by selecting lanes
// from the unit's three registers, which leaves the pixels in the order
// 0 3 6 1 4 7 2 5; the finished BGRA pixels are put back in order at the end.

#include <cstdint>

#include "input/kernels/yc48_to_bgra_rows.hpp"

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

    const V three = S::Set16(3);
    const V termR = S::Add16(S::MulHi16(cr, S::Set16(22881)), three);
    const V termG = S::Add16(S::Add16(S::MulHi16(cr, S::Set16(-11655)), S::MulHi16(cb, S::Set16(-5616))), three);
    const V termB = S::Add16(S::MulHi16(cb, S::Set16(28919)), three);
    const V weights = S::Set16Pair(255, 1024);
    const auto channel = [&](V term) {
        return S::PackS32(S::template SraI32<12>(S::MAdd16(S::UnpackLo16(y, term), weights)),
                          S::template SraI32<12>(S::MAdd16(S::UnpackHi16(y, term), weights)));
    };
    const V br = S::PackUS16(channel(termB), channel(termR));
    const V ga = S::PackUS16(channel(termG), S::Set16(255));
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
