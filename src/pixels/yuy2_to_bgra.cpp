/*
 * Converts YUY2 frames to BGRA row by row. Both public entry points pass through ConvertFrame,
 * which gives ConvertRows the strides and a row routine; they differ only in that routine, either
 * the one for the active instruction set or the scalar one. The scalar arithmetic defines the
 * bytes the vector rows must reproduce.
 */
#include "pixels/yuy2_to_bgra.hpp"

#include <cstddef>

#include "pixels/cpu_features.hpp"
#include "pixels/frame_rows.hpp"
#include "pixels/yuy2_to_bgra_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

std::uint8_t ClampByte(std::int32_t value) {
    if (value <= 0) return 0;
    if (value >= 255) return 255;
    return static_cast<std::uint8_t>(value);
}

void WritePixel(std::uint8_t* dst, std::int32_t y, std::int32_t u, std::int32_t v, Yuy2Range range) {
    std::int32_t r, g, b;
    if (range == Yuy2Range::Compressed) {
        const std::int32_t yc = 1164 * (y - 16);
        const std::int32_t cu = u - 128;
        const std::int32_t cv = v - 128;
        // Adding 500 rounds a positive sum to nearest. Division truncates toward zero, but a
        // negative sum still ends at 0 in ClampByte. Y = 235 with neutral chroma gives (254916 +
        // 500) / 1000 = 255.
        r = (yc + 1596 * cv + 500) / 1000;
        g = (yc - 391 * cu - 813 * cv + 500) / 1000;
        b = (yc + 2018 * cu + 500) / 1000;
    } else {
        // Chroma centred on 127.5: twice the distance, halved coefficients.
        const std::int32_t yc = 1000 * y;
        // A chroma byte of 128 lies half a step above the centre, so cu = 1: Y = 100, U = V = 128
        // gives B 101, G 99, R 101.
        const std::int32_t cu = 2 * u - 255;
        const std::int32_t cv = 2 * v - 255;
        r = (yc + 701 * cv + 500) / 1000;
        g = (yc - 172 * cu - 357 * cv + 500) / 1000;
        b = (yc + 886 * cu + 500) / 1000;
    }
    dst[0] = ClampByte(b);
    dst[1] = ClampByte(g);
    dst[2] = ClampByte(r);
    dst[3] = 255;
}

}  // namespace

void Yuy2RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range) {
    // Each pass consumes a whole pair, so width 3 reads 8 source bytes and writes 12. A width of
    // 0, left by a vector row that came out even, does nothing.
    for (std::int32_t x = 0; x < width; x += 2, src += 4) {
        WritePixel(dst, src[0], src[1], src[3], range);
        dst += 4;
        if (x + 1 < width) {  // the last pair of an odd width carries only Y0
            WritePixel(dst, src[2], src[1], src[3], range);
            dst += 4;
        }
    }
}

namespace {

// The row routine of the public conversion, by the instruction set chosen
// for this process.
Yuy2Row SelectYuy2Row() {
#if KESTROM_KERNELS_X86
    switch (ActiveKernelIsa()) {
        case KernelIsa::Avx512: return &Yuy2RowAvx512;
        case KernelIsa::Avx2: return &Yuy2RowAvx2;
        case KernelIsa::Sse2: return &Yuy2RowSse2;
        case KernelIsa::Reference: break;
    }
#endif
    return &Yuy2RowReference;
}

bool ConvertFrame(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                  std::int32_t height, Yuy2Range range, Yuy2Row row) {
    return ConvertRows(src, dst, width, height, Yuy2Stride(width), BgraStride(width), row, range);
}

}  // namespace

bool Yuy2ToBgra(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height, Yuy2Range range) {
    return ConvertFrame(src, dst, width, height, range, SelectYuy2Row());
}

bool Yuy2ToBgraReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                         std::int32_t height, Yuy2Range range) {
    return ConvertFrame(src, dst, width, height, range, &Yuy2RowReference);
}

}  // namespace kestrom::aviutl::plugins::kernels
