#pragma once

// The picture helpers filters call on YC48 buffers of the library's pitch:
// a rectangle copied with transparency and a rectangle resized. Both clip
// every rectangle to the buffers (width x rows of `pitch`-pixel rows), so a
// filter's careless coordinates never reach outside them.

#include <cstdint>

#include "plugin_abi/filter_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

struct YcImage {
    abi::PIXEL_YC* pixels;
    std::int32_t pitch;  // pixels a row
    std::int32_t rows;
};

// Copies the source rectangle (sx, sy, sw, sh) to (x, y); `transparency`
// 0 is an opaque copy, 4096 leaves the target as it was.
void CopyYcRectangle(const YcImage& dst, std::int32_t x, std::int32_t y, const YcImage& src, std::int32_t sx,
                     std::int32_t sy, std::int32_t sw, std::int32_t sh, std::int32_t transparency) noexcept;

// Scales the source rectangle to w x h at the target's top left (nearest
// pixel: filters call it for previews and masks, not for output quality).
void ResizeYcRectangle(const YcImage& dst, std::int32_t w, std::int32_t h, const YcImage& src, std::int32_t sx,
                       std::int32_t sy, std::int32_t sw, std::int32_t sh) noexcept;

}  // namespace kestrom::aviutl::plugins::filter::first_generation
