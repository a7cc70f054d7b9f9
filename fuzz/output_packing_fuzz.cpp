// The output side's frame packing: a 24-bit BGR hand-over frame of any
// dimensions and length to bottom-up BGR, YUY2 (every range and chroma
// setting, stored values outside the enumerations included) and YC48. The
// public kernels, in every instruction set the processor has, must equal the
// reference ones, and a refusal must leave the destination untouched.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_bytes.hpp"
#include "kernel_sets.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/bgr_to_bottom_up.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using kestrom::fuzz::Fail;
using kestrom::fuzz::FuzzBytes;
using kestrom::fuzz::Untouched;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const std::uint8_t which = in.TakeByte() % 3;
    const std::int32_t width = in.TakeDimension();
    std::int32_t height = in.TakeDimension();
    // The kernels walk every row even when rows are empty (width 0), which
    // takes seconds for heights near 2^31; such frames are cut short here
    // so that the run stays fast. The size checks still meet every width.
    if (width == 0) height = std::min(height, kestrom::fuzz::kMaxEmptyRows);
    const Yuy2Range range = ToYuy2Range(in.TakeInt32() % 4);
    const Yuy2Chroma chroma = ToYuy2Chroma(in.TakeInt32() % 5);
    std::int64_t needed = 0;
    switch (which) {
        case 0: needed = kestrom::fuzz::FrameBytes(BgrStride(width), height); break;
        case 1: needed = kestrom::fuzz::FrameBytes(Yuy2Stride(width), height); break;
        default: needed = kestrom::fuzz::FrameBytes(Yc48Stride(width), height); break;
    }
    const std::size_t dstBytes = kestrom::fuzz::PickDestinationSize(in, needed);
    const std::vector<std::uint8_t> src = in.TakeRest();

    switch (which) {
        case 0:
            kestrom::fuzz::CompareWithReference(
                dstBytes, [&](std::span<std::uint8_t> dst) { return BgrToBottomUpBgr(src, dst, width, height); },
                [&](std::span<std::uint8_t> dst) { return BgrToBottomUpBgrReference(src, dst, width, height); });
            break;
        case 1:
            kestrom::fuzz::CompareWithReference(
                dstBytes,
                [&](std::span<std::uint8_t> dst) { return BgrToYuy2(src, dst, width, height, range, chroma); },
                [&](std::span<std::uint8_t> dst) {
                    return BgrToYuy2Reference(src, dst, width, height, range, chroma);
                });
            break;
        default:
            kestrom::fuzz::CompareWithReference(
                dstBytes, [&](std::span<std::uint8_t> dst) { return BgrToYc48(src, dst, width, height); },
                [&](std::span<std::uint8_t> dst) { return BgrToYc48Reference(src, dst, width, height); });
            break;
    }
    return 0;
}
