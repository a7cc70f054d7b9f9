#pragma once

// The SSE2 row of Hf64ToBgra over the operations of simd_sse2_wide.hpp. A
// unit is 4 pixels (32 source bytes, 16 written).
//
// The halves are clipped in their 16-bit lanes: a signed maximum with 0
// clears every half with its sign bit set, a comparison clears the positive
// NaNs (above 0x7C00), a signed minimum caps the rest at 0x3C00. Widened to
// 32 bits, a clipped half b gives V (its value times 2^24): b itself below
// 0x400; otherwise the float with bits (b << 13) + (136 << 23), which is
// the half's value with 24 added to its exponent, a whole number below
// 2^24 and so converted to an integer exactly (never a subnormal float).
// V becomes the 16-bit value as half_float_bits.hpp checks it, and the
// pixel is unpremultiplied as unpremultiply_simd.hpp does it.

#include <cstdint>

#include "pixels/half_float_bits.hpp"
#include "pixels/hf64_to_bgra_rows.hpp"
#include "pixels/unpremultiply_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

template <class S>
typename S::V ClipHalves(typename S::V h) {
    const typename S::V notNan = S::AndNot(S::CmpGt16(h, S::Set16(kHalfInfinity)), h);
    return S::Min16(S::Max16(notNan, S::Zero()), S::Set16(kHalfOne));
}

// 32-bit lanes of clipped halves to their 16-bit values.
template <class S>
typename S::V ClippedHalvesToUnorm16(typename S::V b) {
    using V = typename S::V;
    const V normal = S::CmpGt32(b, S::Set32(0x3FF));
    const V scaled = S::ToIntTruncated(S::Add32(S::template SllI32<13>(b), S::Set32(136 << 23)));
    const V units = S::Or(S::And(normal, scaled), S::AndNot(normal, b));
    const V rest = S::Sub32(S::Add32(S::template SllI32<16>(S::And(units, S::Set32(255))), S::Set32(1 << 23)), units);
    return S::Add32(S::template SrlI32<8>(units), S::template SraI32<24>(rest));
}

template <class S>
typename S::V Hf64Pixel(typename S::V b) {
    return UnpremultiplyLanes<S>(ClippedHalvesToUnorm16<S>(b));
}

template <class S>
void Hf64Step(const std::uint8_t* src, std::uint8_t* dst) {
    using V = typename S::V;
    const V first = ClipHalves<S>(S::LoadLanes(src, 32));  // pixels 0-1
    const V second = ClipHalves<S>(S::LoadLanes(src + 16, 32));
    const V zero = S::Zero();
    S::Store(dst, PackLevels<S>(Hf64Pixel<S>(S::UnpackLo16(first, zero)), Hf64Pixel<S>(S::UnpackHi16(first, zero)),
                                Hf64Pixel<S>(S::UnpackLo16(second, zero)), Hf64Pixel<S>(S::UnpackHi16(second, zero))));
}

template <class S>
void Hf64RowSimd(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    constexpr std::int32_t kStepPixels = 4 * S::kLanes;
    std::int32_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) Hf64Step<S>(src + 8 * x, dst + 4 * x);
    Hf64RowReference(src + 8 * x, dst + 4 * x, width - x);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
