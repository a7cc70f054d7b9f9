/*
 * Turns a bitmap in one of nine DIB pixel formats into top-down 32-bit BGRA. ConvertFrame looks up
 * one row routine by format, checks both buffers and the palette once for the whole frame, then
 * runs that routine row by row. The row routines check no bounds themselves, so they rely on those
 * tests having passed. The two public functions share this path and differ only in the table of
 * routines they hand to it.
 */
#include "input/kernels/dib_to_bgra.hpp"

#include <cstddef>
#include <cstring>

#include "input/kernels/frame_layouts.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// One source row of `width` pixels to `width` BGRA pixels; `palette` is used
// by the indexed formats only.
using DibRow = void (*)(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);

// The row routines of one conversion, one per source format.
struct DibRows {
    // The order matters: kReferenceRows fills these by position, and since they share one type,
    // two swapped entries would still compile and convert the wrong format.
    DibRow indexed1, indexed4, indexed8, rgb555, rgb565, argb1555, rgb24, rgb32, argb32;

    // Gives null for Undefined and for a value outside the enumerators; ConvertFrame turns that
    // into a false result before touching any pixel.
    DibRow For(DibPixelFormat format) const {
        switch (format) {
            case DibPixelFormat::Indexed1: return indexed1;
            case DibPixelFormat::Indexed4: return indexed4;
            case DibPixelFormat::Indexed8: return indexed8;
            case DibPixelFormat::Rgb555: return rgb555;
            case DibPixelFormat::Rgb565: return rgb565;
            case DibPixelFormat::Argb1555: return argb1555;
            case DibPixelFormat::Rgb24: return rgb24;
            case DibPixelFormat::Rgb32: return rgb32;
            case DibPixelFormat::Argb32: return argb32;
            case DibPixelFormat::Undefined: break;
        }
        return nullptr;
    }
};

// Repeats the top bits in the low ones so the full range is reached: 31 gives 248 | 7 = 255, 16
// gives 128 | 4 = 132, and 0 stays 0. The value must already be masked to 5 bits, or the cast
// drops its high bits.
std::uint8_t Widen5(std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
// The same for 6 bits: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
std::uint8_t Widen6(std::uint32_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// Palette colours are opaque: the RGBQUAD's reserved byte is ignored.
void WritePaletteEntry(const std::uint8_t* palette, std::uint32_t index, std::uint8_t* dst) {
    // Entries are four bytes apart, so index 3 starts at byte 12. The index is not checked here;
    // ConvertFrame has made sure the table covers the highest one.
    const std::uint8_t* entry = palette + 4 * static_cast<std::size_t>(index);
    dst[0] = entry[0];
    dst[1] = entry[1];
    dst[2] = entry[2];
    dst[3] = 255;
}

// Leftmost pixel in the most significant bit.
void Indexed1Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, dst += 4) {
        // Pixel 10 is in byte 1 (10 >> 3) and is shifted down by 7 - 2 = 5, which leaves bit 5 of
        // that byte.
        const std::uint32_t index = (src[x >> 3] >> (7 - (x & 7))) & 1u;
        WritePaletteEntry(palette, index, dst);
    }
}

// Leftmost pixel in the high nibble.
void Indexed4Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, dst += 4) {
        // Pixels 4 and 5 share byte 2: the even one takes its high nibble, the odd one its low
        // nibble. With an odd width the last low nibble is not read.
        const std::uint32_t index = (x & 1) == 0 ? (src[x >> 1] >> 4) : (src[x >> 1] & 0x0Fu);
        WritePaletteEntry(palette, index, dst);
    }
}

void Indexed8Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, dst += 4) WritePaletteEntry(palette, src[x], dst);
}

// Puts the low byte first whatever the host's byte order, and needs no alignment of the row.
std::uint32_t ReadWord(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8); }

void Rgb555Row(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 2, dst += 4) {
        // Blue is in the lowest bits, red in bits 10 to 14: 0x7C00 gives red 31, widened to 255,
        // with green and blue 0. Bit 15 is ignored, unlike in Argb1555Row.
        const std::uint32_t w = ReadWord(src);
        dst[0] = Widen5(w & 0x1F);
        dst[1] = Widen5((w >> 5) & 0x1F);
        dst[2] = Widen5((w >> 10) & 0x1F);
        dst[3] = 255;
    }
}

void Argb1555Row(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 2, dst += 4) {
        const std::uint32_t w = ReadWord(src);
        dst[0] = Widen5(w & 0x1F);
        dst[1] = Widen5((w >> 5) & 0x1F);
        dst[2] = Widen5((w >> 10) & 0x1F);
        // The single alpha bit becomes fully opaque or fully clear; the colour is kept even when
        // alpha is 0.
        dst[3] = (w & 0x8000u) != 0 ? 255 : 0;
    }
}

void Rgb565Row(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 2, dst += 4) {
        const std::uint32_t w = ReadWord(src);
        dst[0] = Widen5(w & 0x1F);
        // Green has six bits here, which moves red up to bit 11: 0x07E0 gives green 63, widened to
        // 255, and nothing else.
        dst[1] = Widen6((w >> 5) & 0x3F);
        dst[2] = Widen5((w >> 11) & 0x1F);
        dst[3] = 255;
    }
}

void Rgb24Row(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    // The steps differ, 3 bytes in and 4 out. Padding after the last pixel is not read, because
    // ConvertFrame works out each row's start from the stride.
    for (std::int32_t x = 0; x < width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

// The fourth byte is not alpha here; whatever it holds, the pixel is opaque.
void Rgb32Row(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

void Argb32Row(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    // The bytes are already in output order, alpha included, so the row is copied as it is. The
    // test keeps memcpy from being called for an empty row, whose pointers may be null.
    if (width > 0) std::memcpy(dst, src, static_cast<std::size_t>(width) * 4);
}

constexpr DibRows kReferenceRows{&Indexed1Row, &Indexed4Row, &Indexed8Row, &Rgb555Row, &Rgb565Row,
                                 &Argb1555Row, &Rgb24Row,    &Rgb32Row,    &Argb32Row};

// The row routines of the public conversion, chosen once; faster routines
// slot in here per format and must equal the reference byte for byte.
DibRows SelectDibRows() { return kReferenceRows; }

// Picks the formats whose palette size is checked: depths of 1, 4 and 8 bits need 8, 64 and 1024
// bytes of table.
bool IsIndexed(DibPixelFormat format) {
    return format == DibPixelFormat::Indexed1 || format == DibPixelFormat::Indexed4 ||
           format == DibPixelFormat::Indexed8;
}

bool ConvertFrame(const DibSource& source, std::span<std::uint8_t> dst, const DibRows& rows) {
    const DibRow row = rows.For(source.format);
    // Negative sizes must be refused before the strides and row offsets are worked out from them;
    // a width or height of 0 passes this test.
    if (row == nullptr || source.width < 0 || source.height < 0) return false;
    const std::int32_t bits = DibBitsPerPixel(source.format);
    const std::int64_t srcStride = DibStride(bits, source.width);
    const std::int64_t dstStride = BgraStride(source.width);
    if (!FrameFits(source.pixels.size(), srcStride, source.height) ||
        !FrameFits(dst.size(), dstStride, source.height)) {
        return false;
    }
    // The whole table must be there: every index a pixel can hold is looked up.
    if (IsIndexed(source.format) && source.palette.size() < (std::size_t{4} << bits)) return false;

    // Output rows go from the top down. For a bottom-up source of height 3, rows 0, 1, 2 of the
    // output read source rows 2, 1, 0.
    for (std::int32_t r = 0; r < source.height; ++r) {
        // A bottom-up source keeps the picture's top row last.
        const std::int64_t srcRow = source.topDown ? r : source.height - 1 - r;
        row(source.pixels.data() + static_cast<std::size_t>(srcRow * srcStride), source.palette.data(),
            dst.data() + static_cast<std::size_t>(r * dstStride), source.width);
    }
    return true;
}

}  // namespace

bool DibToBgra(const DibSource& source, std::span<std::uint8_t> dst) {
    // Initialised on the first call, which C++ makes thread-safe for a local static; later calls
    // reuse the same table.
    static const DibRows rows = SelectDibRows();
    return ConvertFrame(source, dst, rows);
}

bool DibToBgraReference(const DibSource& source, std::span<std::uint8_t> dst) {
    // Goes past the selection, so its result stays the yardstick for whatever routines DibToBgra
    // uses.
    return ConvertFrame(source, dst, kReferenceRows);
}

}  // namespace kestrom::aviutl::plugins::kernels
