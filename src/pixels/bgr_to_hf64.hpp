#pragma once

// 24-bit BGR hand-over frame (top row first, rows of BgrStride(w) bytes) to
// HF64: R, G, B, A as little-endian IEEE half floats, each level v as the
// half nearest v / 255 (NearestHalfOfLevel in half_float_bits.hpp: 0 is
// 0x0000, 1 is 0x1C04, 128 is 0x3804, 255 is 0x3C00, 1.0), alpha 1.0
// (opaque), rows of w * 8 bytes, top row first.

#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

// Returns false, writing nothing, when a size is negative or a span is short
// (src: BgrStride(w) * h, dst: w * 8 * h).
bool BgrToHf64(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
               std::int32_t height);
bool BgrToHf64Reference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                        std::int32_t height);

}  // namespace kestrom::aviutl::plugins::kernels
