#pragma once

// The video of an open second-generation file: which of the formats the
// plug-in may hand over it is, the buffer the plug-in writes a frame into,
// and the conversion of that frame to the library's output frame (32-bit
// BGRA, top row first).

#include <cstdint>
#include <span>

#include "input/input_backend.hpp"
#include "input/raw_frame.hpp"

namespace kestrom::aviutl::plugins::input {

enum class SourceFrameFormat {
    None,
    Rgb24,   // BI_RGB 24 bits, B G R, rows padded to 4 bytes, row order by the sign of biHeight
    Rgba32,  // BI_RGB 32 bits, B G R A with straight alpha, row order likewise
    Pa64,    // R G B A uint16, premultiplied, top-down
    Hf64,    // R G B A half floats, premultiplied, top-down
    Yuy2,    // top-down
    Yc48,    // top-down
};

class FrameSource {
public:
    // Takes the format from a copy of the plug-in's BITMAPINFOHEADER (at
    // least 40 bytes). False, with nothing set up, for a format the plug-in
    // may not hand over, a size of 0, or buffers that leave the 32-bit range.
    bool SetUp(std::span<const std::uint8_t> header);
    void Reset() noexcept;

    SourceFrameFormat Format() const noexcept { return _format; }
    // Where the plug-in writes a frame: at least SourceFrameBytes() bytes.
    void* Raw() noexcept { return _raw ? _raw->data() : nullptr; }
    std::int64_t SourceFrameBytes() const noexcept { return _raw ? static_cast<std::int64_t>(_raw->size()) : 0; }

    // Converts the frame in Raw() into the output frame and returns it; the
    // same buffer every time, overwritten in place.
    Buffer Convert(Yuy2ScaleType yuy2Scale);
    // The same conversion described, for a frame converted elsewhere.
    RawFrame Describe() const;

private:
    SourceFrameFormat _format = SourceFrameFormat::None;
    std::int32_t _width = 0;
    std::int32_t _height = 0;
    bool _topDown = true;
    Buffer _raw;
    Buffer _frame;
};

// The format of a BITMAPINFOHEADER as the second generation defines them:
// by biCompression and biBitCount; None for anything else.
SourceFrameFormat ClassifySourceFrame(std::uint32_t compression, std::uint16_t bitCount) noexcept;

}  // namespace kestrom::aviutl::plugins::input
