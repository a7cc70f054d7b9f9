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

// 32-bit top-down BGRA (alpha ignored) to YC48 by the same formula, into rows
// `dstStride` bytes apart (at least w * 6; a filter's buffers are wider than
// the image). Returns false, writing nothing, when a size is negative or a
// span is short (src: w * 4 * h, dst: dstStride * h).
bool BgraToYc48(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height, std::int64_t dstStride);
bool BgraToYc48Reference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                         std::int32_t height, std::int64_t dstStride);

}  // namespace kestrom::aviutl::plugins::kernels
