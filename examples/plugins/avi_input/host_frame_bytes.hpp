#pragma once

// The room a host gives one raw frame of the video stream, from its
// BITMAPINFOHEADER alone: chunks larger than that are never handed over.

#include <cstdint>
#include <span>

namespace kestrom::examples::avi {

// A row of max(biBitCount, 48) bits per pixel padded to 4 bytes, times
// |biHeight| rows - at least 6 bytes a pixel whatever the format. A chunk
// larger than that would overrun its buffer. 0 for a block shorter than a
// BITMAPINFOHEADER; UINT64_MAX when the product leaves 64 bits (any
// dimensions a file declares, with no overflow on the way).
std::uint64_t HostFrameBufferBytes(std::span<const std::uint8_t> bitmapInfoHeader);

}  // namespace kestrom::examples::avi
