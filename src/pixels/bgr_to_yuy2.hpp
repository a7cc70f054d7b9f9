#pragma once

// 24-bit BGR hand-over frame to YUY2 (top row first) by the integer BT.601
// formulas of the chosen range, the pair's chroma taken from its left pixel,
// its right pixel or both. An odd width repeats the last pixel.

#include <cstdint>
#include <span>

#include "pixels/frame_layouts.hpp"

namespace kestrom::aviutl::plugins::kernels {

// Returns false, writing nothing, when a size is negative or a span is short
// (src: BgrStride(w) * h, dst: Yuy2Stride(w) * h).
bool BgrToYuy2(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
               std::int32_t height, Yuy2Range range, Yuy2Chroma chroma);
bool BgrToYuy2Reference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                        std::int32_t height, Yuy2Range range, Yuy2Chroma chroma);

}  // namespace kestrom::aviutl::plugins::kernels
