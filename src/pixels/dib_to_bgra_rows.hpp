#pragma once

// The row routines behind DibToBgra, one per source format: the reference
// ones, which also finish the end of every row, and the tables of vector
// versions, which must equal them byte for byte. A vector table keeps the
// reference for formats it has nothing faster for.

#include <cstdint>

#include "pixels/cpu_features.hpp"
#include "pixels/dib_pixel_format.hpp"

namespace kestrom::aviutl::plugins::kernels {

// One source row of `width` pixels to `width` BGRA pixels; `palette` is used
// by the indexed formats only.
using DibRow = void (*)(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);

struct DibRows {
    DibRow indexed1, indexed4, indexed8, rgb555, rgb565, argb1555, rgb24, rgb32, argb32;
    // The palette rows want every entry's fourth byte already 255, so that an
    // entry is the output pixel itself. The conversion then makes such a copy
    // of the palette once per frame (every row ignores that byte anyway).
    bool opaquePalette = false;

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

void Indexed1RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);
void Indexed4RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);
void Indexed8RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);
void Rgb555RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);
void Rgb565RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);
void Argb1555RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);
void Rgb24RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);
void Rgb32RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);
void Argb32RowReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);

inline constexpr DibRows kDibRowsReference{&Indexed1RowReference, &Indexed4RowReference, &Indexed8RowReference,
                                           &Rgb555RowReference,   &Rgb565RowReference,   &Argb1555RowReference,
                                           &Rgb24RowReference,    &Rgb32RowReference,    &Argb32RowReference};

#if KESTROM_KERNELS_X86
DibRows DibRowsSse2();
DibRows DibRowsAvx2();
DibRows DibRowsAvx512();
// The SSE2 table's palette rows, which look colours up one pixel at a time
// (the AVX2 table finishes its rows with them). Indexed8RowSse2 wants an
// opaque palette.
void Indexed4RowSse2(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);
void Indexed8RowSse2(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width);
#endif

}  // namespace kestrom::aviutl::plugins::kernels
