// The conversions of 16-bit-channel frames and of samples: PA64 and HF64
// to BGRA, 24-bit BGR to PA64 and HF64, 16-bit PCM to float, with any
// dimensions and buffer sizes. The public conversions, in every
// instruction set the processor has, must equal the reference ones, and a
// refusal must leave the destination untouched.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_bytes.hpp"
#include "kernel_sets.hpp"
#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_pa64.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/hf64_to_bgra.hpp"
#include "pixels/pa64_to_bgra.hpp"
#include "pixels/pcm16_to_float.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using Frame = bool (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>, std::int32_t, std::int32_t);

struct FrameConversion {
    Frame convert, reference;
    std::int64_t (*dstStride)(std::int64_t width);
};

const FrameConversion kFrames[] = {
    {&Pa64ToBgra, &Pa64ToBgraReference, &BgraStride},
    {&Hf64ToBgra, &Hf64ToBgraReference, &BgraStride},
    {&BgrToPa64, &BgrToPa64Reference, &Rgba64Stride},
    {&BgrToHf64, &BgrToHf64Reference, &Rgba64Stride},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrom::fuzz::FuzzBytes in(data, size);
    const std::uint8_t which = in.TakeByte() % 5;
    const std::int32_t width = in.TakeDimension();
    std::int32_t height = in.TakeDimension();
    // Empty rows are walked one by one: tall frames of them are cut short
    // (see output_packing_fuzz.cpp).
    if (width == 0) height = std::min(height, kestrom::fuzz::kMaxEmptyRows);
    if (which == 4) {
        // Samples: width * height of them (negative when either is).
        const std::int64_t samples = std::int64_t{width} * height;
        const std::size_t dstBytes =
            kestrom::fuzz::PickDestinationSize(in, samples < 0 || samples > (1 << 20) ? -1 : 4 * samples);
        const std::vector<std::uint8_t> src = in.TakeRest();
        kestrom::fuzz::CompareWithReference(
            dstBytes, [&](std::span<std::uint8_t> dst) { return Pcm16ToFloat(src, dst, samples); },
            [&](std::span<std::uint8_t> dst) { return Pcm16ToFloatReference(src, dst, samples); });
        return 0;
    }
    const FrameConversion& c = kFrames[which];
    const std::size_t dstBytes = kestrom::fuzz::PickDestinationSize(in, kestrom::fuzz::FrameBytes(c.dstStride(width), height));
    const std::vector<std::uint8_t> src = in.TakeRest();
    kestrom::fuzz::CompareWithReference(
        dstBytes, [&](std::span<std::uint8_t> dst) { return c.convert(src, dst, width, height); },
        [&](std::span<std::uint8_t> dst) { return c.reference(src, dst, width, height); });
    return 0;
}
