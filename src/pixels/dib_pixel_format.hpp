#pragma once

// Classification of an uncompressed DIB format block into the pixel formats
// the RGB conversion handles. Values are numbered as GDI+ numbers its pixel
// formats; 0 means the frame cannot be converted.

#include <cstdint>

namespace kestrom::aviutl::plugins::kernels {

enum class DibPixelFormat : std::uint32_t {
    Undefined = 0,
    Indexed1 = 0x30101,
    Indexed4 = 0x30402,
    Indexed8 = 0x30803,
    Rgb555 = 0x21005,
    Rgb565 = 0x21006,
    Argb1555 = 0x61007,
    Rgb24 = 0x21808,
    Rgb32 = 0x22009,
    Argb32 = 0x26200A,
};

// `header` points to a BITMAPINFOHEADER (at least 40 readable bytes) that
// starts a format block of `infoSize` bytes (header, masks and palette).
// Bytes beyond the 40-byte header are read only when infoSize says they
// exist.
DibPixelFormat CalcPixelFormat(const std::uint8_t* header, std::uint32_t infoSize);

// Bits per pixel of a classified format (24 for Undefined).
std::int32_t DibBitsPerPixel(DibPixelFormat format);

}  // namespace kestrom::aviutl::plugins::kernels
