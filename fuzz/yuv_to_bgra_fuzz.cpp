// The YUY2 and YC48 frame conversions and the bottom-up row flip, with any
// dimensions, range setting and buffer sizes. The public conversions, in
// every instruction set the processor has, must equal the reference ones,
// and a refusal must leave the destination untouched.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_bytes.hpp"
#include "kernel_sets.hpp"
#include "pixels/flip_rows.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/yc48_to_bgra.hpp"
#include "pixels/yuy2_to_bgra.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using kestrom::fuzz::Fail;
using kestrom::fuzz::FuzzBytes;
using kestrom::fuzz::Untouched;

void Flip(std::int32_t rowBytes, std::int32_t height, std::size_t scratchBytes, std::vector<std::uint8_t> image) {
    std::vector<std::uint8_t> scratch(scratchBytes);
    const std::vector<std::uint8_t> before = image;
    const bool flipped = FlipRowsInPlace(image, rowBytes, height, scratch);
    if (!flipped) {
        if (image != before) Fail("a refused flip moved rows");
        return;
    }
    // Row i now holds what row h-1-i held; bytes past the rows stay.
    const std::size_t row = static_cast<std::size_t>(rowBytes);
    if (row == 0) {
        if (image != before) Fail("a flip of empty rows moved bytes");
        return;
    }
    for (std::int32_t i = 0; i < height; ++i) {
        const std::size_t from = static_cast<std::size_t>(height - 1 - i) * row;
        if (!std::equal(image.begin() + i * row, image.begin() + (i + 1) * row, before.begin() + from)) {
            Fail("a flipped row is not its mirror row");
        }
    }
    if (!std::equal(image.begin() + height * row, image.end(), before.begin() + height * row)) {
        Fail("the flip touched bytes past the picture");
    }
}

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
    // Any stored value: the hosts keep the caller's setting unchecked.
    const Yuy2Range range = ToYuy2Range(in.TakeInt32() % 4);
    const std::size_t dstBytes = kestrom::fuzz::PickDestinationSize(in, kestrom::fuzz::FrameBytes(BgraStride(width), height));
    // The flip works on output rows, normally w x 4 bytes each.
    const std::int32_t rowBytes =
        (in.TakeByte() & 1) != 0 ? in.TakeInt32() : static_cast<std::int32_t>(static_cast<std::uint32_t>(width) * 4u);
    const std::size_t scratchBytes = in.TakeUInt16() % 512;
    const std::vector<std::uint8_t> src = in.TakeRest();

    switch (which) {
        case 0:
            kestrom::fuzz::CompareWithReference(
                dstBytes, [&](std::span<std::uint8_t> dst) { return Yuy2ToBgra(src, dst, width, height, range); },
                [&](std::span<std::uint8_t> dst) { return Yuy2ToBgraReference(src, dst, width, height, range); });
            break;
        case 1:
            kestrom::fuzz::CompareWithReference(
                dstBytes, [&](std::span<std::uint8_t> dst) { return Yc48ToBgra(src, dst, width, height); },
                [&](std::span<std::uint8_t> dst) { return Yc48ToBgraReference(src, dst, width, height); });
            break;
        default: Flip(rowBytes, height, scratchBytes, src); break;
    }
    return 0;
}
