#pragma once

// The forms a system video decompressor's picture takes on the decoded path
// (first generation, compression "Others"), in the order they are offered:
// 32 bits top-down, then bottom-up; then 24 and 16 bits bottom-up, all that
// many decompressors give. Shared by the in-process decoder, which offers
// them, and the caller's side of a host process, which accepts no other.

#include <cstdint>

#include "pixels/dib_pixel_format.hpp"
#include "pixels/frame_layouts.hpp"

namespace kestrom::aviutl::plugins::input {

struct DecodedForm {
    std::uint16_t bits;
    bool topDown;
    kernels::DibPixelFormat pixels;
};

inline constexpr DecodedForm kDecodedForms[] = {{32, true, kernels::DibPixelFormat::Argb32},
                                                {32, false, kernels::DibPixelFormat::Argb32},
                                                {24, false, kernels::DibPixelFormat::Rgb24},
                                                {16, false, kernels::DibPixelFormat::Rgb555}};

// The bytes of a decoded picture of `pixels` and row order `topDown`, or 0
// when that is none of the forms above.
constexpr std::int64_t DecodedPictureBytes(kernels::DibPixelFormat pixels, bool topDown, std::int32_t width,
                                           std::int32_t height) {
    for (const DecodedForm& form : kDecodedForms) {
        if (form.pixels == pixels && form.topDown == topDown)
            return kernels::DibStride(form.bits, width) * height;
    }
    return 0;
}

}  // namespace kestrom::aviutl::plugins::input
