/*
 * Reverses the row order of a BGR frame by copying whole rows. Both public functions go through
 * ConvertFrame, which checks the sizes and then calls the row routine it is given; they differ
 * only in how that routine is picked.
 */
#include "output/kernels/bgr_to_bottom_up.hpp"

#include <cstddef>
#include <cstring>

#include "input/kernels/frame_layouts.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// Copies one whole row, padding included.
using BgrRowCopy = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes);

void BgrRowCopyReference(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes) {
    std::memcpy(dst, src, rowBytes);
}

// The row routine of the public conversion, chosen once; a faster routine
// slots in here and must equal the reference byte for byte.
BgrRowCopy SelectBgrRowCopy() { return &BgrRowCopyReference; }

bool ConvertFrame(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                  std::int32_t height, BgrRowCopy copy) {
    if (width < 0 || height < 0) return false;
    const std::int64_t stride = BgrStride(width);
    // Both spans are checked before the first copy, so a refused frame leaves dst untouched.
    if (!FrameFits(src.size(), stride, height) || !FrameFits(dst.size(), stride, height)) return false;
    if (stride == 0) return true;
    // With height 3, source rows 0, 1, 2 land in rows 2, 1, 0. The spans must not overlap, as
    // memcpy requires.
    for (std::int32_t r = 0; r < height; ++r) {
        copy(src.data() + static_cast<std::size_t>(r * stride),
             dst.data() + static_cast<std::size_t>((height - 1 - r) * stride), static_cast<std::size_t>(stride));
    }
    return true;
}

}  // namespace

bool BgrToBottomUpBgr(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                      std::int32_t height) {
    // Picked on the first call and then kept; C++ makes this initialisation thread-safe.
    static const BgrRowCopy copy = SelectBgrRowCopy();
    return ConvertFrame(src, dst, width, height, copy);
}

bool BgrToBottomUpBgrReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                               std::int32_t width, std::int32_t height) {
    return ConvertFrame(src, dst, width, height, &BgrRowCopyReference);
}

}  // namespace kestrom::aviutl::plugins::kernels
