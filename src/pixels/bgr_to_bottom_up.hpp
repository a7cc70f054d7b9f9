#pragma once

// 24-bit BGR hand-over frame (top row first, rows of BgrStride(w) bytes) to
// a bottom-up 24-bit DIB: whole rows, padding included, in reverse order.

#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

// Returns false, writing nothing, when a size is negative or a span is
// shorter than BgrStride(w) * h.
bool BgrToBottomUpBgr(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                      std::int32_t height);
bool BgrToBottomUpBgrReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                               std::int32_t width, std::int32_t height);

}  // namespace kestrom::aviutl::plugins::kernels
