#pragma once

// PA64 (R, G, B, A as little-endian uint16 0-65535, premultiplied alpha,
// rows of w * 8 bytes, top row first) to 32-bit top-down BGRA with straight
// alpha, by the rule of unpremultiply.hpp:
// - A <= 128 (8-bit alpha 0, A = 0 among them): 0, 0, 0, 0;
// - alpha (A + 128) / 257;
// - each colour (510 * min(C, A) + A) / (2 * A), the nearest 8-bit level
//   of 255 * C / A, halves up; a colour above its alpha gives 255.

#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

// Returns false, writing nothing, when width or height is negative or a span
// is shorter than the frame (src: w * 8 * h, dst: w * 4 * h).
bool Pa64ToBgra(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height);
bool Pa64ToBgraReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                         std::int32_t height);

}  // namespace kestrom::aviutl::plugins::kernels
