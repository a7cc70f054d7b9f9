#pragma once

// Uncompressed DIB frames a second-generation host cannot take (palettes of
// 1, 4 and 8 bits, 16-bit BI_RGB, BI_BITFIELDS of 16 and 32 bits) turned
// into 24-bit BI_RGB rows, padded to 4 bytes, in the source's row order.
// Palette entries give their colour; 5-bit 16-bit channels widen as
// (v << 3) | (v >> 2); a BI_BITFIELDS channel of b bits repeats its bits to
// fill 8 (wider channels keep their top 8). Portable: no Windows header.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrom::examples::avi {

class DibToBgr24 {
public:
    // The conversion for frames under this 'strf' (BITMAPINFOHEADER with
    // its palette or masks after it); empty for any other format, a palette
    // or masks the block does not hold, or sizes past 32-bit counts.
    static std::optional<DibToBgr24> For(std::span<const std::uint8_t> streamFormat);

    // The declared BITMAPINFOHEADER (40 bytes): BI_RGB, 24 bits, the
    // source's width and height (and so its row order).
    const std::vector<std::uint8_t>& OutputFormat() const { return _outputFormat; }
    std::uint32_t SourceFrameBytes() const { return _sourceRow * _rows; }
    std::uint32_t FrameBytes() const { return _outputRow * _rows; }

    // One frame of SourceFrameBytes() into FrameBytes(); false when either
    // span is short.
    bool Convert(std::span<const std::uint8_t> source, std::span<std::uint8_t> out) const;

private:
    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;
        int bits = 0;
        std::uint8_t Widen(std::uint32_t pixel) const;
    };

    std::uint16_t _bits = 0;
    std::uint32_t _width = 0;
    std::uint32_t _rows = 0;
    std::uint32_t _sourceRow = 0;
    std::uint32_t _outputRow = 0;
    std::vector<std::uint8_t> _palette;  // B, G, R per entry, 256 entries
    Channel _red, _green, _blue;
    std::vector<std::uint8_t> _outputFormat;
};

}  // namespace kestrom::examples::avi
