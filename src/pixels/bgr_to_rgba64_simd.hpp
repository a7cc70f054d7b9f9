#pragma once

// The vector rows of BgrToPa64 and BgrToHf64 over the operations of
// simd_sse2_wide.hpp / simd_avx2_wide.hpp. A unit is 8 pixels (24 source
// bytes, read exactly; 64 written), first as RGBA bytes with alpha 255, so
// that the alpha takes the colours' route (255 gives 65535 and 1.0).
//
// PA64: v * 257 is the byte repeated in both halves of its 16-bit lane.
//
// HF64: v times the float nearest 1 / 255 (a multiply, not a division: the
// conversion is bound by its arithmetic), rounded to a half with ties to
// even on its bits: (x + 0xFFF + ((x >> 13) & 1)) >> 13, less the exponent
// difference 112 << 10 (every level from 1 up is a normal half). Rounding
// twice gives the half nearest v / 255 itself: the float is within 2^-22 of
// v / 255 relative to it (two roundings, in any rounding mode), while v / 255
// stays at least 2^-20 (relative) away from every midpoint between two
// halves, which is a multiple of 2^-j with 12 significant bits, so the float
// lies on the same side of each midpoint. 0 is cleared on its own. Where
// the set has F16C (S::FloatsToHalves), its conversion rounds the float to
// the nearest half instead. The tests check all 256 levels.

#include <cstdint>

#include "pixels/bgr_to_rgba64_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

template <class S>
void BgrToPa64Step(const std::uint8_t* src, std::uint8_t* dst) {
    typename S::V d0, d1;
    S::LoadBgr24AsRgba(src, d0, d1);
    S::StoreQuad(dst, S::UnpackLo8(d0, d0), S::UnpackHi8(d0, d0), S::UnpackLo8(d1, d1), S::UnpackHi8(d1, d1));
}

template <class S>
typename S::V LevelsScaled(typename S::V levels) {
    return S::MulF(S::ToFloat(levels), S::SetF(1.0f / 255.0f));
}

// 32-bit lanes of levels 0-255 to their halves.
template <class S>
typename S::V LevelsToHalves(typename S::V levels) {
    using V = typename S::V;
    const V x = LevelsScaled<S>(levels);
    const V odd = S::And(S::template SrlI32<13>(x), S::Set32(1));
    const V rounded = S::template SrlI32<13>(S::Add32(S::Add32(x, S::Set32(0xFFF)), odd));
    const V half = S::Sub32(rounded, S::Set32(112 << 10));
    return S::AndNot(S::CmpEq32(levels, S::Zero()), half);
}

// 4 RGBA pixels (bytes) to two vectors of 2 HF64 pixels each.
template <class S>
void BytesToHalves(typename S::V rgba, typename S::V& first, typename S::V& second) {
    using V = typename S::V;
    const V zero = S::Zero();
    const V lo = S::UnpackLo8(rgba, zero), hi = S::UnpackHi8(rgba, zero);
    if constexpr (requires { S::FloatsToHalves(zero, zero); }) {
        first = S::FloatsToHalves(LevelsScaled<S>(S::UnpackLo16(lo, zero)), LevelsScaled<S>(S::UnpackHi16(lo, zero)));
        second = S::FloatsToHalves(LevelsScaled<S>(S::UnpackLo16(hi, zero)), LevelsScaled<S>(S::UnpackHi16(hi, zero)));
    } else {
        first = S::PackS32(LevelsToHalves<S>(S::UnpackLo16(lo, zero)), LevelsToHalves<S>(S::UnpackHi16(lo, zero)));
        second = S::PackS32(LevelsToHalves<S>(S::UnpackLo16(hi, zero)), LevelsToHalves<S>(S::UnpackHi16(hi, zero)));
    }
}

template <class S>
void BgrToHf64Step(const std::uint8_t* src, std::uint8_t* dst) {
    typename S::V d0, d1, a, b, c, d;
    S::LoadBgr24AsRgba(src, d0, d1);
    BytesToHalves<S>(d0, a, b);
    BytesToHalves<S>(d1, c, d);
    S::StoreQuad(dst, a, b, c, d);
}

template <class S, void (*Step)(const std::uint8_t*, std::uint8_t*), BgrToRgba64Row Reference>
void BgrToRgba64RowSimd(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    constexpr std::int32_t kStepPixels = 8 * S::kLanes;
    std::int32_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) Step(src + 3 * x, dst + 8 * x);
    Reference(src + 3 * x, dst + 8 * x, width - x);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
