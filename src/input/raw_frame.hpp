#pragma once

// A plug-in's frame as it handed it over, before the library converts it:
// what a host process leaves in shared memory so that the caller's side
// converts straight into the caller's buffer, with no copy added.

#include <cstdint>
#include <span>
#include <vector>

#include "kestrom/aviutl/plugins/types.hpp"
#include "pixels/dib_pixel_format.hpp"

namespace kestrom::aviutl::plugins::input {

enum class RawFrameKind : std::uint32_t {
    Dib = 1,   // a DIB of `dibFormat`, rows by `topDown`, palette for indexed formats
    Pa64 = 2,  // top-down
    Hf64 = 3,  // top-down
    Yuy2 = 4,  // top-down
    Yc48 = 5,  // top-down
};

struct RawFrame {
    RawFrameKind kind = RawFrameKind::Dib;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool topDown = true;
    kernels::DibPixelFormat dibFormat = kernels::DibPixelFormat::Undefined;
    std::vector<std::uint8_t> palette;  // RGBQUADs, indexed formats only
};

// What reading a raw frame came to.
enum class RawRead {
    NotOffered,  // this file's frames are not read raw (decoded ones): read them whole
    Failed,      // the plug-in had no frame: the read's result is null
    Read,
};

// Converts `raw` into the top-down BGRA frame `out` (width x 4 x height
// bytes). False, writing nothing, when a span is too short or the
// description names nothing the kernels know (the kernels check every span).
bool ConvertRawFrame(const RawFrame& frame, std::span<const std::uint8_t> raw, std::span<std::uint8_t> out,
                     Yuy2ScaleType yuy2Scale);

}  // namespace kestrom::aviutl::plugins::input
