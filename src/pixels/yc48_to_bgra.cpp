/*
 * Converts YC48 frames to BGRA one row at a time. Each public function picks a row routine and
 * hands it, with both strides, to ConvertRows. The scalar row here sets the result the vector rows
 * must match, serves as the fallback when none of them is chosen, and finishes the pixels left
 * after a vector row's last full step.
 */
#include "pixels/yc48_to_bgra.hpp"

#include <cstddef>

#include "pixels/cpu_features.hpp"
#include "pixels/frame_rows.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/yc48_to_bgra_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

std::uint8_t ClampByte(std::int32_t value) {
    if (value <= 0) return 0;
    if (value >= 255) return 255;
    return static_cast<std::uint8_t>(value);
}

// Low byte first; the cast through int16_t restores the sign, so bytes FF FF read as -1.
std::int32_t ReadInt16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// 1024 * floor(c * k / 65536): shifted (arithmetically) and masked on its own
// before the terms are added.
std::int32_t ChromaTerm(std::int32_t c, std::int32_t k) { return ((c * k) >> 6) & -1024; }

}  // namespace

void Yc48RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 6, dst += 4) {
        const std::int32_t y = 255 * ReadInt16(src);
        const std::int32_t cb = ReadInt16(src + 2);
        const std::int32_t cr = ReadInt16(src + 4);
        // Adding 3072, three quarters of 4096, before the flooring shift raises fractions of a
        // quarter or more: with no chroma, Y = 4 gives 4092 >> 12 = 0 and Y = 5 gives 4347 >> 12 =
        // 1.
        const std::int32_t r = (y + ChromaTerm(cr, 22881) + 3072) >> 12;
        const std::int32_t g = (y + ChromaTerm(cr, -11655) + ChromaTerm(cb, -5616) + 3072) >> 12;
        const std::int32_t b = (y + ChromaTerm(cb, 28919) + 3072) >> 12;
        dst[0] = ClampByte(b);
        dst[1] = ClampByte(g);
        dst[2] = ClampByte(r);
        dst[3] = 255;
    }
}

namespace {

// The row routine of the public conversion, by the instruction set chosen
// for this process.
Yc48Row SelectYc48Row() {
#if KESTROM_KERNELS_X86
    switch (ActiveKernelIsa()) {
        case KernelIsa::Avx512: return &Yc48RowAvx512;
        case KernelIsa::Avx2: return &Yc48RowAvx2;
        case KernelIsa::Sse2: return &Yc48RowSse2;
        // Leaves the switch for the return below, which also serves builds without the x86
        // kernels.
        case KernelIsa::Reference: break;
    }
#endif
    return &Yc48RowReference;
}

bool ConvertFrame(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                  std::int32_t height, Yc48Row row) {
    return ConvertRows(src, dst, width, height, Yc48Stride(width), BgraStride(width), row);
}

}  // namespace

bool Yc48ToBgra(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height) {
    return ConvertFrame(src, dst, width, height, SelectYc48Row());
}

bool Yc48ToBgraReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                         std::int32_t height) {
    return ConvertFrame(src, dst, width, height, &Yc48RowReference);
}

bool Yc48ToBgra(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height, std::int64_t srcStride) {
    // Source rows may have padding between them but may not overlap; the destination rows stay
    // tightly packed.
    if (srcStride < Yc48Stride(width)) return false;
    return ConvertRows(src, dst, width, height, srcStride, BgraStride(width), SelectYc48Row());
}

}  // namespace kestrom::aviutl::plugins::kernels
