#pragma once

// YUY2 (Y0 U Y1 V per pixel pair, top row first) to 32-bit top-down BGRA
// with alpha 255, by the integer BT.601 formulas of the chosen range.
// An odd width ends each row with one pixel made from the last pair's Y0.

#include <cstdint>
#include <span>

#include "pixels/frame_layouts.hpp"

namespace kestrom::aviutl::plugins::kernels {

// Returns false, writing nothing, when width or height is negative or a span
// is shorter than the frame (src: Yuy2Stride(w) * h, dst: w * 4 * h).
bool Yuy2ToBgra(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height, Yuy2Range range);

// The plain version every fast one must equal byte for byte.
bool Yuy2ToBgraReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                         std::int32_t height, Yuy2Range range);

}  // namespace kestrom::aviutl::plugins::kernels
