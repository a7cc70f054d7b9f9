/*
 * Turns 8-bit BGR or BGRA frames into YC48, six bytes a pixel, through row routines that a shared
 * frame walker calls. The fast entry points take the row routine from the active instruction set,
 * once per call; the reference ones always run the scalar template, so the two can be compared.
 * BGRA has no vector row of its own: its fast path repacks pixels to BGR and hands them to the
 * chosen BGR row.
 */
#include "pixels/bgr_to_yc48.hpp"

#include <cstddef>

#include "pixels/cpu_features.hpp"
#include "pixels/frame_rows.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/bgr_to_yc48_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// Conversion to unsigned wraps modulo 65536, which keeps the two's complement bits, and the low
// byte goes first whatever the host's byte order: -2048 becomes 0xF800, stored as 00 F8.
void WriteInt16(std::uint8_t* p, std::int32_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    p[0] = static_cast<std::uint8_t>(bits & 0xFF);
    p[1] = static_cast<std::uint8_t>(bits >> 8);
}

// Each term is shifted on its own (arithmetically, rounding toward minus
// infinity) before the three are added. White gives Y 4096; Cb and Cr stay
// within -2048..2048, so no clamp is needed.
template <int kSourceStep>
void ColourRowToYc48(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += kSourceStep, dst += 6) {
        const std::int32_t b = src[0];
        const std::int32_t g = src[1];
        const std::int32_t r = src[2];
        // For white the terms are 1225, 2404 and 467, which sum to 4096. Adding the products
        // before a single shift could give a different last bit, and the vector rows match this
        // per-term rounding.
        const std::int32_t y = ((4918 * r + 354) >> 10) + ((9655 * g + 585) >> 10) + ((1875 * b + 523) >> 10);
        // Greys cancel: white gives -691 - 1357 + 2048 = 0.
        const std::int32_t cb = ((240 - 2775 * r) >> 10) + ((515 - 5449 * g) >> 10) + ((8224 * b + 256) >> 10);
        const std::int32_t cr = ((8224 * r + 256) >> 10) + ((110 - 6887 * g) >> 10) + ((646 - 1337 * b) >> 10);
        WriteInt16(dst, y);
        WriteInt16(dst + 2, cb);
        WriteInt16(dst + 4, cr);
    }
}

}  // namespace

// Has external linkage because the vector rows finish with it; a remainder of 0 pixels writes
// nothing.
void BgrToYc48RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    ColourRowToYc48<3>(src, dst, width);
}

namespace {

// The row routine of the public conversion, by the instruction set chosen
// for this process.
BgrToYc48Row SelectBgrToYc48Row() {
#if KESTROM_KERNELS_X86
    switch (ActiveKernelIsa()) {
        case KernelIsa::Avx512: return &BgrToYc48RowAvx512;
        case KernelIsa::Avx2: return &BgrToYc48RowAvx2;
        case KernelIsa::Sse2: return &BgrToYc48RowSse2;
        case KernelIsa::Reference: break;
    }
#endif
    return &BgrToYc48RowReference;
}

bool ConvertFrame(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                  std::int32_t height, BgrToYc48Row row) {
    return ConvertRows(src, dst, width, height, BgrStride(width), Yc48Stride(width), row);
}

// BGRA rows through the fast BGR row: the alpha bytes are dropped in chunks
// small enough to stay in the first-level cache, so the bytes are those of
// the BGR conversion by construction.
void BgraToYc48RowThroughBgr(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, BgrToYc48Row bgrRow) {
    constexpr std::int32_t kChunk = 256;
    std::uint8_t bgr[kChunk * 3];
    for (std::int32_t x = 0; x < width; x += kChunk) {
        // Width 600 runs as 256, 256 and 88. Cutting a row anywhere is harmless, since each pixel
        // is converted without its neighbours.
        const std::int32_t n = width - x < kChunk ? width - x : kChunk;
        const std::uint8_t* s = src + static_cast<std::size_t>(x) * 4;
        for (std::int32_t i = 0; i < n; ++i) {
            bgr[i * 3] = s[i * 4];
            bgr[i * 3 + 1] = s[i * 4 + 1];
            bgr[i * 3 + 2] = s[i * 4 + 2];
        }
        bgrRow(bgr, dst + static_cast<std::size_t>(x) * 6, n);
    }
}

// The unnamed last parameter only matches the pointer type that ConvertBgraFrame takes, so a null
// BGR row is fine here.
void BgraToYc48RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, BgrToYc48Row) {
    ColourRowToYc48<4>(src, dst, width);
}

bool ConvertBgraFrame(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                      std::int32_t height, std::int64_t dstStride,
                      void (*row)(const std::uint8_t*, std::uint8_t*, std::int32_t, BgrToYc48Row), BgrToYc48Row bgrRow) {
    // A shorter stride would make each row overwrite the end of the one before; a longer one
    // leaves the bytes between rows unwritten by the row routines.
    if (dstStride < Yc48Stride(width)) return false;
    return ConvertRows(src, dst, width, height, BgraStride(width), dstStride, row, bgrRow);
}

}  // namespace

bool BgraToYc48(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                std::int32_t height, std::int64_t dstStride) {
    return ConvertBgraFrame(src, dst, width, height, dstStride, &BgraToYc48RowThroughBgr, SelectBgrToYc48Row());
}

bool BgraToYc48Reference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                         std::int32_t height, std::int64_t dstStride) {
    return ConvertBgraFrame(src, dst, width, height, dstStride, &BgraToYc48RowReference, nullptr);
}

bool BgrToYc48(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
               std::int32_t height) {
    // The lookup happens on every call, so a change of the active instruction set takes effect
    // from the next frame.
    return ConvertFrame(src, dst, width, height, SelectBgrToYc48Row());
}

bool BgrToYc48Reference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                        std::int32_t height) {
    return ConvertFrame(src, dst, width, height, &BgrToYc48RowReference);
}

}  // namespace kestrom::aviutl::plugins::kernels
