#pragma once

// Uncompressed DIB pixels (rows padded to 4 bytes, bottom-up unless
// `topDown`) to 32-bit top-down BGRA. Formats without alpha give alpha 255,
// palette colours are opaque, ARGB1555 gives alpha 0 or 255, 32-bit ARGB is
// copied unchanged. 5-bit channels widen as (v << 3) | (v >> 2), 6-bit ones
// as (v << 2) | (v >> 4).

#include <cstdint>
#include <span>

#include "pixels/dib_pixel_format.hpp"

namespace kestrom::aviutl::plugins::kernels {

struct DibSource {
    std::span<const std::uint8_t> pixels;   // rows of DibStride(bits, width) bytes
    std::span<const std::uint8_t> palette;  // RGBQUADs (blue, green, red, reserved) for indexed formats
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool topDown = false;
    DibPixelFormat format = DibPixelFormat::Undefined;
};

// Returns false, writing nothing, for an Undefined format, negative sizes, a
// pixel span shorter than the frame, a destination shorter than w * 4 * h, or
// an indexed format whose palette holds fewer than 2^bits entries.
bool DibToBgra(const DibSource& source, std::span<std::uint8_t> dst);
bool DibToBgraReference(const DibSource& source, std::span<std::uint8_t> dst);

}  // namespace kestrom::aviutl::plugins::kernels
