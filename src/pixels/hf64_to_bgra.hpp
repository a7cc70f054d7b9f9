#pragma once

// HF64 (R, G, B, A as little-endian IEEE half floats, premultiplied alpha,
// rows of w * 8 bytes, top row first; values may be negative, above 1.0,
// infinite or NaN) to 32-bit top-down BGRA with straight alpha. Each
// channel is clipped to 0..1 on its bits (negatives and NaN 0, values
// above 1 and +infinity 1.0) and taken to 16 bits as round(65535 * value),
// both exactly as half_float_bits.hpp states; the four 16-bit values then
// follow the PA64 rule (unpremultiply.hpp): an alpha below 128.5 / 65535
// gives 0, 0, 0, 0, else alpha (A + 128) / 257 and each colour the nearest
// 8-bit level of 255 * min(C, A) / A, halves up.

#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

// Returns false, writing nothing, when width or height is negative or a span
// is shorter than the frame (src: w * 8 * h, dst: w * 4 * h).
bool Hf64ToBgra(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height);
bool Hf64ToBgraReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                         std::int32_t height);

}  // namespace kestrom::aviutl::plugins::kernels
