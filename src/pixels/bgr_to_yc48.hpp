#pragma once

// 24-bit BGR hand-over frame to YC48 (signed 16-bit Y, Cb, Cr; white gives
// Y 4096), top row first.

#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

// Returns false, writing nothing, when a size is negative or a span is short
// (src: BgrStride(w) * h, dst: w * 6 * h).
bool BgrToYc48(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
               std::int32_t height);
bool BgrToYc48Reference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                        std::int32_t height);

}  // namespace kestrom::aviutl::plugins::kernels
