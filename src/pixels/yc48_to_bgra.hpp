#pragma once

// YC48 (signed 16-bit Y, Cb, Cr per pixel; Y 4096 = white) to 32-bit
// top-down BGRA with alpha 255.

#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

// Returns false, writing nothing, when width or height is negative or a span
// is shorter than the frame (src: w * 6 * h, dst: w * 4 * h).
bool Yc48ToBgra(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height);
bool Yc48ToBgraReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                         std::int32_t height);

// The same from YC48 rows `srcStride` bytes apart (at least w * 6).
bool Yc48ToBgra(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height, std::int64_t srcStride);

}  // namespace kestrom::aviutl::plugins::kernels
