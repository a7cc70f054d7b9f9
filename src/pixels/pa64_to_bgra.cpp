/*
 * Turns a frame of PA64 pixels into straight-alpha BGRA by running one row routine over its rows.
 * Both public functions meet in ConvertFrame, which supplies the strides, and differ only in the
 * routine they hand it.
 */
#include "pixels/pa64_to_bgra.hpp"

#include "pixels/cpu_features.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/frame_rows.hpp"
#include "pixels/pa64_to_bgra_rows.hpp"
#include "pixels/unpremultiply.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// Built byte by byte, so src needs no alignment and the host's byte order doesn't matter: 0x34,
// 0x12 gives 0x1234.
std::uint32_t ReadUInt16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Kept outside the unnamed namespace because the SSE2 and AVX2 rows call it for the pixels after
// their last full step; width may then be 0, which writes nothing.
void Pa64RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 8, dst += 4) {
        // For example, C = 16384 under A = 32768 gives colour 8388608 / 65536 = 128 and alpha
        // 32896 / 257 = 128.
        UnpremultiplyPixel(ReadUInt16(src), ReadUInt16(src + 2), ReadUInt16(src + 4), ReadUInt16(src + 6), dst);
    }
}

namespace {

// The row routine of the public conversion, by the instruction set chosen
// for this process.
Pa64Row SelectPa64Row() {
#if KESTROM_KERNELS_X86
    switch (ActiveKernelIsa()) {
        case KernelIsa::Avx512: return &Pa64RowAvx512;
        case KernelIsa::Avx2: return &Pa64RowAvx2;
        case KernelIsa::Sse2: return &Pa64RowSse2;
        // Leaves the switch for the final return, which builds without the x86 kernels reach
        // directly.
        case KernelIsa::Reference: break;
    }
#endif
    return &Pa64RowReference;
}

bool ConvertFrame(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                  std::int32_t height, Pa64Row row) {
    return ConvertRows(src, dst, width, height, Rgba64Stride(width), BgraStride(width), row);
}

}  // namespace

bool Pa64ToBgra(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height) {
    return ConvertFrame(src, dst, width, height, SelectPa64Row());
}

bool Pa64ToBgraReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                         std::int32_t height) {
    return ConvertFrame(src, dst, width, height, &Pa64RowReference);
}

}  // namespace kestrom::aviutl::plugins::kernels
