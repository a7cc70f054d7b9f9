#pragma once

// The SSE2 row of Pa64ToBgra over the operations of simd_sse2_wide.hpp (the
// AVX2 and AVX-512 rows keep a channel per vector instead). A unit is 4
// pixels (32 source bytes, 16 written): each pixel's four 16-bit values
// widened to 32-bit lanes, unpremultiplied as unpremultiply_simd.hpp does
// it, and packed back to bytes.

#include <cstdint>

#include "pixels/pa64_to_bgra_rows.hpp"
#include "pixels/unpremultiply_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

template <class S>
void Pa64Step(const std::uint8_t* src, std::uint8_t* dst) {
    using V = typename S::V;
    const V first = S::LoadLanes(src, 32), second = S::LoadLanes(src + 16, 32);  // pixels 0-1, 2-3
    const V zero = S::Zero();
    S::Store(dst, PackLevels<S>(UnpremultiplyLanes<S>(S::UnpackLo16(first, zero)),
                                UnpremultiplyLanes<S>(S::UnpackHi16(first, zero)),
                                UnpremultiplyLanes<S>(S::UnpackLo16(second, zero)),
                                UnpremultiplyLanes<S>(S::UnpackHi16(second, zero))));
}

template <class S>
void Pa64RowSimd(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    constexpr std::int32_t kStepPixels = 4 * S::kLanes;
    std::int32_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) Pa64Step<S>(src + 8 * x, dst + 4 * x);
    Pa64RowReference(src + 8 * x, dst + 4 * x, width - x);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
