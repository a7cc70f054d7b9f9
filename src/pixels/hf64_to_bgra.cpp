/*
 * Converts frames of half-float pixels to BGRA, four bytes per pixel. Both entry points share one
 * size-checked frame loop and differ in the row routine they hand it: one picks it by the active
 * instruction set, the other always takes the scalar reference.
 */
#include "pixels/hf64_to_bgra.hpp"

#include "pixels/cpu_features.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/frame_rows.hpp"
#include "pixels/half_float_bits.hpp"
#include "pixels/hf64_to_bgra_rows.hpp"
#include "pixels/unpremultiply.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

std::uint32_t ReadHalf(const std::uint8_t* p) {
    // Low byte first, at any alignment: bytes 00 38 make 0x3800 (0.5), which becomes 32768.
    return HalfToUnorm16(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

void Hf64RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 8, dst += 4) {
        // Channels are clipped before this step, so a NaN or negative one arrives as 0 and one
        // above 1.0 as 65535.
        UnpremultiplyPixel(ReadHalf(src), ReadHalf(src + 2), ReadHalf(src + 4), ReadHalf(src + 6), dst);
    }
}

namespace {

// The row routine of the public conversion, by the instruction set chosen
// for this process.
Hf64Row SelectHf64Row() {
#if KESTROM_KERNELS_X86
    switch (ActiveKernelIsa()) {
        case KernelIsa::Avx512: return &Hf64RowAvx512;
        case KernelIsa::Avx2: return &Hf64RowAvx2;
        case KernelIsa::Sse2: return &Hf64RowSse2;
        case KernelIsa::Reference: break;
    }
#endif
    // Also the result where the x86 switch is compiled out.
    return &Hf64RowReference;
}

bool ConvertFrame(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                  std::int32_t height, Hf64Row row) {
    // Rows are unpadded: width 3 steps 24 source and 12 destination bytes.
    return ConvertRows(src, dst, width, height, Rgba64Stride(width), BgraStride(width), row);
}

}  // namespace

bool Hf64ToBgra(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height) {
    return ConvertFrame(src, dst, width, height, SelectHf64Row());
}

bool Hf64ToBgraReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                         std::int32_t height) {
    return ConvertFrame(src, dst, width, height, &Hf64RowReference);
}

}  // namespace kestrom::aviutl::plugins::kernels
