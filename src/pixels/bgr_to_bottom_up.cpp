/*
 * Flips a frame top to bottom by copying whole rows; no pixel changes. Both public functions run
 * ConvertFrame(), which checks the sizes before the first write and then calls one row copy per
 * row: the one for the active instruction set, or the memcpy one for the Reference variant. Source
 * and destination share one stride.
 */
#include "pixels/bgr_to_bottom_up.hpp"

#include <cstddef>
#include <cstring>

#include "pixels/cpu_features.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/bgr_to_bottom_up_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {

void BgrRowCopyReference(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes) {
    // The vector copies hand over the rest of a row here, which may be nothing, and memcpy asks
    // for valid pointers even when the size is 0.
    if (rowBytes > 0) std::memcpy(dst, src, rowBytes);
}

namespace {

// The row copy of the public conversion, by the instruction set chosen for
// this process.
BgrRowCopy SelectBgrRowCopy() {
#if KESTROM_KERNELS_X86
    switch (ActiveKernelIsa()) {
        case KernelIsa::Avx512: return &BgrRowCopyAvx512;
        case KernelIsa::Avx2: return &BgrRowCopyAvx2;
        case KernelIsa::Sse2: return &BgrRowCopySse2;
        case KernelIsa::Reference: break;
    }
#endif
    // Reached for KernelIsa::Reference, and for every process where the x86 kernels are not built.
    return &BgrRowCopyReference;
}

bool ConvertFrame(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                  std::int32_t height, BgrRowCopy copy) {
    if (width < 0 || height < 0) return false;
    const std::int64_t stride = BgrStride(width);
    if (!FrameFits(src.size(), stride, height) || !FrameFits(dst.size(), stride, height)) return false;
    if (stride == 0) return true;
    // The last source row first: the destination is then written in one
    // ascending run (see bgr_to_bottom_up_simd.hpp).
    for (std::int32_t r = height - 1; r >= 0; --r) {
        // With 3 rows, source rows 2, 1, 0 go to destination rows 0, 1, 2. The stride is 64 bits
        // wide, so the offsets are computed in 64 bits too.
        copy(src.data() + static_cast<std::size_t>(r * stride),
             dst.data() + static_cast<std::size_t>((height - 1 - r) * stride), static_cast<std::size_t>(stride));
    }
    return true;
}

}  // namespace

bool BgrToBottomUpBgr(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                      std::int32_t height) {
    return ConvertFrame(src, dst, width, height, SelectBgrRowCopy());
}

bool BgrToBottomUpBgrReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                               std::int32_t width, std::int32_t height) {
    return ConvertFrame(src, dst, width, height, &BgrRowCopyReference);
}

}  // namespace kestrom::aviutl::plugins::kernels
