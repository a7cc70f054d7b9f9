#include "pixels/dib_pixel_format.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// Red, green and blue masks at 40..51 (after a 40-byte header, or inside a
// longer one); the alpha mask at 52..55.
constexpr std::uint32_t kColourMasksEnd = 52;
constexpr std::uint32_t kAlphaMaskEnd = 56;

std::uint32_t ReadUInt32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t ReadUInt16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// All three colour masks must match exactly.
bool ColourMasksAre(const std::uint8_t* header, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return ReadUInt32(header + 40) == red && ReadUInt32(header + 44) == green && ReadUInt32(header + 48) == blue;
}

// The alpha mask counts only when the header has room for it and the format
// block really holds it; otherwise it is taken as not matching.
bool AlphaMaskIs(const std::uint8_t* header, std::uint32_t infoSize, std::uint32_t mask) {
    const std::uint32_t biSize = ReadUInt32(header);
    return biSize >= kAlphaMaskEnd && infoSize >= kAlphaMaskEnd && ReadUInt32(header + 52) == mask;
}

// A palette of 2^bits RGBQUADs follows the biSize bytes of header. Summed in
// 64 bits so that a huge biSize cannot wrap around and pass.
bool PaletteFits(std::uint32_t biSize, std::uint32_t infoSize, std::uint32_t bits) {
    return static_cast<std::uint64_t>(infoSize) >= static_cast<std::uint64_t>(biSize) + (4ull << bits);
}

DibPixelFormat Classify16(const std::uint8_t* header, std::uint32_t infoSize, std::uint32_t compression) {
    if (compression == kBiRgb) return DibPixelFormat::Rgb555;
    if (compression != kBiBitfields || infoSize < kColourMasksEnd) return DibPixelFormat::Undefined;
    if (ColourMasksAre(header, 0x7C00, 0x3E0, 0x1F)) {
        return AlphaMaskIs(header, infoSize, 0x8000) ? DibPixelFormat::Argb1555 : DibPixelFormat::Rgb555;
    }
    if (ColourMasksAre(header, 0xF800, 0x7E0, 0x1F)) return DibPixelFormat::Rgb565;
    return DibPixelFormat::Undefined;
}

DibPixelFormat Classify32(const std::uint8_t* header, std::uint32_t infoSize, std::uint32_t compression) {
    if (compression == kBiRgb) return DibPixelFormat::Rgb32;
    if (compression != kBiBitfields || infoSize < kColourMasksEnd) return DibPixelFormat::Undefined;
    if (ColourMasksAre(header, 0xFF0000, 0xFF00, 0xFF)) {
        return AlphaMaskIs(header, infoSize, 0xFF000000u) ? DibPixelFormat::Argb32 : DibPixelFormat::Rgb32;
    }
    return DibPixelFormat::Undefined;
}

}  // namespace

DibPixelFormat CalcPixelFormat(const std::uint8_t* header, std::uint32_t infoSize) {
    if (header == nullptr) return DibPixelFormat::Undefined;
    const std::uint32_t biSize = ReadUInt32(header);
    const std::uint16_t bitCount = ReadUInt16(header + 14);
    const std::uint32_t compression = ReadUInt32(header + 16);
    switch (bitCount) {
        case 0:
        case 24: return DibPixelFormat::Rgb24;
        case 1: return PaletteFits(biSize, infoSize, 1) ? DibPixelFormat::Indexed1 : DibPixelFormat::Undefined;
        case 4: return PaletteFits(biSize, infoSize, 4) ? DibPixelFormat::Indexed4 : DibPixelFormat::Undefined;
        case 8: return PaletteFits(biSize, infoSize, 8) ? DibPixelFormat::Indexed8 : DibPixelFormat::Undefined;
        case 16: return Classify16(header, infoSize, compression);
        case 32: return Classify32(header, infoSize, compression);
        default: return DibPixelFormat::Undefined;
    }
}

std::int32_t DibBitsPerPixel(DibPixelFormat format) {
    switch (format) {
        case DibPixelFormat::Indexed1: return 1;
        case DibPixelFormat::Indexed4: return 4;
        case DibPixelFormat::Indexed8: return 8;
        case DibPixelFormat::Rgb555:
        case DibPixelFormat::Rgb565:
        case DibPixelFormat::Argb1555: return 16;
        case DibPixelFormat::Rgb32:
        case DibPixelFormat::Argb32: return 32;
        case DibPixelFormat::Rgb24:
        case DibPixelFormat::Undefined: return 24;
    }
    return 24;
}

}  // namespace kestrom::aviutl::plugins::kernels
