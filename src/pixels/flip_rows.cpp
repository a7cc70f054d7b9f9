/*
 * Mirrors an image top to bottom with three whole-row copies per pair of rows, after checks that
 * leave both buffers untouched on failure.
 */
#include "pixels/flip_rows.hpp"

#include <cstddef>
#include <cstring>

#include "pixels/frame_layouts.hpp"

namespace kestrom::aviutl::plugins::kernels {

bool FlipRowsInPlace(std::span<std::uint8_t> image, std::int32_t rowBytes, std::int32_t height,
                     std::span<std::uint8_t> scratch) {
    // Must precede the casts to size_t, where a negative value would wrap to a huge length.
    if (rowBytes < 0 || height < 0) return false;
    if (!FrameFits(image.size(), rowBytes, height) || scratch.size() < static_cast<std::size_t>(rowBytes)) return false;
    const std::size_t length = static_cast<std::size_t>(rowBytes);
    if (length == 0) return true;  // empty spans may have no storage to hand to memcpy
    // Height 5 swaps rows 0 and 4, then 1 and 3; stopping there keeps memcpy from getting the
    // middle row as both source and destination.
    for (std::int32_t i = 0; i < height / 2; ++i) {
        std::uint8_t* top = image.data() + static_cast<std::size_t>(i) * length;
        std::uint8_t* bottom = image.data() + static_cast<std::size_t>(height - 1 - i) * length;
        std::memcpy(scratch.data(), top, length);
        std::memcpy(top, bottom, length);
        std::memcpy(bottom, scratch.data(), length);
    }
    return true;
}

}  // namespace kestrom::aviutl::plugins::kernels
