/*
 * Sends a raw frame to the conversion kernel for its kind, using the description that travelled
 * with the pixels. It keeps no state: sizes and enum values are tested first, and the kernel's own
 * result is then passed back unchanged.
 */
#include "input/raw_frame.hpp"

#include "pixels/dib_to_bgra.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/hf64_to_bgra.hpp"
#include "pixels/pa64_to_bgra.hpp"
#include "pixels/yc48_to_bgra.hpp"
#include "pixels/yuy2_to_bgra.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

// A number that matches no enumerator passes through the switch and ends in false, just as
// Undefined does.
bool IsKnownDibFormat(kernels::DibPixelFormat format) {
    switch (format) {
        case kernels::DibPixelFormat::Indexed1:
        case kernels::DibPixelFormat::Indexed4:
        case kernels::DibPixelFormat::Indexed8:
        case kernels::DibPixelFormat::Rgb555:
        case kernels::DibPixelFormat::Rgb565:
        case kernels::DibPixelFormat::Argb1555:
        case kernels::DibPixelFormat::Rgb24:
        case kernels::DibPixelFormat::Rgb32:
        case kernels::DibPixelFormat::Argb32: return true;
        case kernels::DibPixelFormat::Undefined: break;
    }
    return false;
}

}  // namespace

bool ConvertRawFrame(const RawFrame& frame, std::span<const std::uint8_t> raw, std::span<std::uint8_t> out,
                     Yuy2ScaleType yuy2Scale) {
    // Stricter than the DIB kernel, which turns away negative sizes only: a frame of width or
    // height 0 is refused for every kind.
    if (frame.width <= 0 || frame.height <= 0) return false;
    switch (frame.kind) {
        case RawFrameKind::Dib: {
            // The description may come from another process: a value that
            // names no format is refused here, not left to the kernel.
            if (!IsKnownDibFormat(frame.dibFormat)) return false;
            kernels::DibSource source;
            source.pixels = raw;
            source.palette = frame.palette;
            source.width = frame.width;
            source.height = frame.height;
            source.topDown = frame.topDown;
            source.format = frame.dibFormat;
            return kernels::DibToBgra(source, out);
        }
        // From here on topDown and dibFormat play no part: the remaining kinds are top-down, and
        // their kernels are given only the spans and the size.
        case RawFrameKind::Pa64: return kernels::Pa64ToBgra(raw, out, frame.width, frame.height);
        case RawFrameKind::Hf64: return kernels::Hf64ToBgra(raw, out, frame.width, frame.height);
        case RawFrameKind::Yuy2:
            // The only kind for which yuy2Scale matters.
            return kernels::Yuy2ToBgra(raw, out, frame.width, frame.height,
                                       kernels::ToYuy2Range(static_cast<std::int32_t>(yuy2Scale)));
        case RawFrameKind::Yc48: return kernels::Yc48ToBgra(raw, out, frame.width, frame.height);
    }
    // Reached when kind holds a number outside the enumerators, which its plain 32-bit storage
    // allows.
    return false;
}

}  // namespace kestrom::aviutl::plugins::input
