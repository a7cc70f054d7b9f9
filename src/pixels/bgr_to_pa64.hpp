#pragma once

// 24-bit BGR hand-over frame (top row first, rows of BgrStride(w) bytes) to
// PA64: R, G, B, A as little-endian uint16, each level v as v * 257 (0 to 0,
// 255 to 65535), alpha 65535 (opaque, so premultiplied and straight agree),
// rows of w * 8 bytes, top row first.

#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

// Returns false, writing nothing, when a size is negative or a span is short
// (src: BgrStride(w) * h, dst: w * 8 * h).
bool BgrToPa64(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
               std::int32_t height);
bool BgrToPa64Reference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                        std::int32_t height);

}  // namespace kestrom::aviutl::plugins::kernels
