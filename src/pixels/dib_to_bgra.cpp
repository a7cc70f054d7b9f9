#include "pixels/dib_to_bgra.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixels/cpu_features.hpp"
#include "pixels/dib_to_bgra_rows.hpp"
#include "pixels/frame_layouts.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

std::uint8_t Widen5(std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
std::uint8_t Widen6(std::uint32_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// Palette colours are opaque: the RGBQUAD's reserved byte is ignored.
void WritePaletteEntry(const std::uint8_t* palette, std::uint32_t index, std::uint8_t* dst) {
    const std::uint8_t* entry = palette + 4 * static_cast<std::size_t>(index);
    dst[0] = entry[0];
    dst[1] = entry[1];
    dst[2] = entry[2];
    dst[3] = 255;
}

std::uint32_t ReadWord(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

}  // namespace

// Leftmost pixel in the most significant bit.
void Indexed1RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, dst += 4) {
        const std::uint32_t index = (src[x >> 3] >> (7 - (x & 7))) & 1u;
        WritePaletteEntry(palette, index, dst);
    }
}

// Leftmost pixel in the high nibble.
void Indexed4RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, dst += 4) {
        const std::uint32_t index = (x & 1) == 0 ? (src[x >> 1] >> 4) : (src[x >> 1] & 0x0Fu);
        WritePaletteEntry(palette, index, dst);
    }
}

void Indexed8RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, dst += 4) WritePaletteEntry(palette, src[x], dst);
}

void Rgb555RowReference(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 2, dst += 4) {
        const std::uint32_t w = ReadWord(src);
        dst[0] = Widen5(w & 0x1F);
        dst[1] = Widen5((w >> 5) & 0x1F);
        dst[2] = Widen5((w >> 10) & 0x1F);
        dst[3] = 255;
    }
}

void Argb1555RowReference(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 2, dst += 4) {
        const std::uint32_t w = ReadWord(src);
        dst[0] = Widen5(w & 0x1F);
        dst[1] = Widen5((w >> 5) & 0x1F);
        dst[2] = Widen5((w >> 10) & 0x1F);
        dst[3] = (w & 0x8000u) != 0 ? 255 : 0;
    }
}

void Rgb565RowReference(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 2, dst += 4) {
        const std::uint32_t w = ReadWord(src);
        dst[0] = Widen5(w & 0x1F);
        dst[1] = Widen6((w >> 5) & 0x3F);
        dst[2] = Widen5((w >> 11) & 0x1F);
        dst[3] = 255;
    }
}

void Rgb24RowReference(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

// The fourth byte is not alpha here; whatever it holds, the pixel is opaque.
void Rgb32RowReference(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

void Argb32RowReference(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    if (width > 0) std::memcpy(dst, src, static_cast<std::size_t>(width) * 4);
}

namespace {

// The row routines of the public conversion, by the instruction set chosen
// for this process.
DibRows SelectDibRows() {
#if KESTROM_KERNELS_X86
    switch (ActiveKernelIsa()) {
        case KernelIsa::Avx512: return DibRowsAvx512();
        case KernelIsa::Avx2: return DibRowsAvx2();
        case KernelIsa::Sse2: return DibRowsSse2();
        case KernelIsa::Reference: break;
    }
#endif
    return kDibRowsReference;
}

bool IsIndexed(DibPixelFormat format) {
    return format == DibPixelFormat::Indexed1 || format == DibPixelFormat::Indexed4 ||
           format == DibPixelFormat::Indexed8;
}

bool ConvertFrame(const DibSource& source, std::span<std::uint8_t> dst, const DibRows& rows) {
    const DibRow row = rows.For(source.format);
    if (row == nullptr || source.width < 0 || source.height < 0) return false;
    const std::int32_t bits = DibBitsPerPixel(source.format);
    const std::int64_t srcStride = DibStride(bits, source.width);
    const std::int64_t dstStride = BgraStride(source.width);
    if (!FrameFits(source.pixels.size(), srcStride, source.height) ||
        !FrameFits(dst.size(), dstStride, source.height)) {
        return false;
    }
    // The whole table must be there: every index a pixel can hold is looked up.
    const bool indexed = IsIndexed(source.format);
    if (indexed && source.palette.size() < (std::size_t{4} << bits)) return false;
    const std::uint8_t* palette = source.palette.data();
    std::uint8_t opaque[1024];
    if (indexed && rows.opaquePalette) {
        const std::size_t entries = std::size_t{1} << bits;
        std::memcpy(opaque, palette, 4 * entries);
        for (std::size_t i = 0; i < entries; ++i) opaque[4 * i + 3] = 255;
        palette = opaque;
    }

    // Top-down rows without padding lie end to end on both sides: one long
    // row converts them alike, without a start and an end per row.
    const std::int64_t pixels = static_cast<std::int64_t>(source.width) * source.height;
    if (source.topDown && srcStride * 8 == bits * static_cast<std::int64_t>(source.width) && pixels <= INT32_MAX) {
        if (pixels > 0) row(source.pixels.data(), palette, dst.data(), static_cast<std::int32_t>(pixels));
        return true;
    }
    // Source rows in the order they lie in memory, so that the source is
    // read in one ascending run; a bottom-up source keeps the picture's top
    // row last.
    for (std::int32_t srcRow = 0; srcRow < source.height; ++srcRow) {
        const std::int64_t r = source.topDown ? srcRow : source.height - 1 - srcRow;
        row(source.pixels.data() + static_cast<std::size_t>(srcRow * srcStride), palette,
            dst.data() + static_cast<std::size_t>(r * dstStride), source.width);
    }
    return true;
}

}  // namespace

bool DibToBgra(const DibSource& source, std::span<std::uint8_t> dst) {
    return ConvertFrame(source, dst, SelectDibRows());
}

bool DibToBgraReference(const DibSource& source, std::span<std::uint8_t> dst) {
    return ConvertFrame(source, dst, kDibRowsReference);
}

}  // namespace kestrom::aviutl::plugins::kernels
