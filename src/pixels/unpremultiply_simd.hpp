#pragma once

// The SSE2 form of unpremultiply.hpp over the operations of
// simd_sse2_wide.hpp: one pixel per 128-bit lane, its R, G, B, A (0-65535)
// in 32-bit lanes, all four levels computed at once.
// The alpha lane takes the colours' route with X = A and divisor 65535,
// which gives (A + 128) / 257 as well (checked in unpremultiply.hpp).
//
// Why single-precision lanes give the integer rule's bytes exactly: with
// X = min(C, A) <= A and divisor D (A, or 65535 for the alpha lane), the
// level wanted is q = floor((2T + D) / 2D) with T = 255 * X, the nearest
// integer to T / D, halves up, and q <= 255.
// - T < 255 * 2^16 < 2^24 and D < 2^17 are whole numbers below 2^24, exact
//   as floats.
// - An estimate e of T / D from any correctly rounded division, rounded to
//   an integer in any rounding mode, is within 1 of q: the division is off
//   by at most 255 * 2^-23, the rounding by less than 1, and q is within
//   1/2 of T / D.
// - 0 <= e <= 256, so e * D < 2^24 and R = T - e * D, |R| < 2^24, are whole
//   numbers below 2^24: both computed without rounding, and so is 2R.
// - q = e exactly when -D <= 2R < D; 2R >= D means e = q - 1, 2R < -D means
//   e = q + 1. One correction each way gives q.
// Only whole numbers of at least 1 or 0 occur, so neither the rounding mode
// nor flushing subnormals to zero changes anything. Pixels with A <= 128
// are cleared at the end; their divisor is raised to 1 so that no division
// by zero occurs.

#include <bit>
#include <cstdint>

#include "pixels/unpremultiply.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// `rgba`: 32-bit lanes R, G, B, A per pixel (one pixel per 128 bits).
// Returns the pixel's 32-bit lanes B, G, R, A as levels 0-255.
template <class S>
typename S::V UnpremultiplyLanes(typename S::V rgba) {
    using V = typename S::V;
    const V values = S::ToFloat(rgba);
    const V alpha = S::template Shuffle32<0xFF>(values);
    const V numerator = S::MulF(S::MinF(values, alpha), S::SetF(255.0f));
    const V colourLanes = S::Set32x4(-1, -1, -1, 0);
    const V alphaDivisor = S::Set32x4(0, 0, 0, std::bit_cast<int>(65535.0f));
    const V divisor = S::MaxF(S::Or(S::And(alpha, colourLanes), alphaDivisor), S::SetF(1.0f));
    const V estimate = S::ToInt(S::DivF(numerator, divisor));
    const V rest = S::SubF(numerator, S::MulF(S::ToFloat(estimate), divisor));
    const V twiceRest = S::AddF(rest, rest);
    const V low = S::CmpGeF(twiceRest, divisor);                                      // e = q - 1
    const V high = S::CmpLtF(twiceRest, S::Xor(divisor, S::Set32(static_cast<int>(0x80000000u))));  // e = q + 1
    const V level = S::Add32(S::Sub32(estimate, low), high);
    const V visible = S::CmpGtF(alpha, S::SetF(static_cast<float>(kLargestTransparentAlpha16)));
    return S::template Shuffle32<0xC6>(S::And(level, visible));
}

// Four pixels' results (UnpremultiplyLanes) as 16 BGRA bytes per 128 bits.
template <class S>
typename S::V PackLevels(typename S::V p0, typename S::V p1, typename S::V p2, typename S::V p3) {
    return S::PackUS16(S::PackS32(p0, p1), S::PackS32(p2, p3));
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
