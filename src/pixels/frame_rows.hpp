#pragma once

// The frame loop the row-wise kernels share: refuse negative sizes and spans
// shorter than the frame, then hand each source row and its destination row
// to the row routine.

#include <cstddef>
#include <cstdint>
#include <span>

#include "pixels/frame_layouts.hpp"

namespace kestrom::aviutl::plugins::kernels {

template <typename Row, typename... RowArgs>
bool ConvertRows(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                 std::int32_t height, std::int64_t srcStride, std::int64_t dstStride, Row row, RowArgs... rowArgs) {
    if (width < 0 || height < 0) return false;
    if (!FrameFits(src.size(), srcStride, height) || !FrameFits(dst.size(), dstStride, height)) return false;
    for (std::int32_t r = 0; r < height; ++r) {
        row(src.data() + static_cast<std::size_t>(r * srcStride), dst.data() + static_cast<std::size_t>(r * dstStride),
            width, rowArgs...);
    }
    return true;
}

}  // namespace kestrom::aviutl::plugins::kernels
