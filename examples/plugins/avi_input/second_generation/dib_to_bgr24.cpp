/*
 * Turns palette, 16-bit and bit-mask DIB frames into padded 24-bit B, G, R rows. For reads a
 * stream's format block once, rejects what it can't convert, and fixes the row sizes plus either a
 * palette or three channel masks. Convert is const and works from that state alone, so frames can
 * be converted in whatever order they come. A filled palette is what tells it to take the indexed
 * path instead of the masked one.
 */
#include "dib_to_bgr24.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

#include "riff.hpp"

namespace kestrom::examples::avi {
namespace {

constexpr std::size_t kHeaderBytes = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

std::uint32_t Load(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint32_t{p[i]} << (8 * i);
    return value;
}

}  // namespace

// Scales a channel to 8 bits by moving it to the top of the byte and copying its bits downwards,
// so that full intensity gives 255, not 248. For a 5-bit v of 22, x starts as 176 (10110000) and x
// >> 5 adds 101, giving 181. Narrow channels need several passes: one bit doubles at s = 1, 2 and
// 4.
std::uint8_t DibToBgr24::Channel::Widen(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    std::uint32_t x = v << (8 - bits);
    for (int s = bits; s < 8; s *= 2) x |= x >> s;
    return static_cast<std::uint8_t>(x);
}

std::optional<DibToBgr24> DibToBgr24::For(std::span<const std::uint8_t> format) {
    if (format.size() < kHeaderBytes) return std::nullopt;
    const std::uint32_t headerBytes = LoadU32(format, 0);
    const std::int64_t width = static_cast<std::int32_t>(LoadU32(format, 4));
    // A negative height means top row first; only the count of rows matters here. The absolute
    // value is taken in 64 bits because the lowest 32-bit value has no positive 32-bit
    // counterpart.
    const std::int64_t height = std::llabs(static_cast<std::int32_t>(LoadU32(format, 8)));
    const std::uint16_t bits = LoadU16(format, 14);
    const std::uint32_t compression = LoadU32(format, 16);
    if (headerBytes < kHeaderBytes || headerBytes > format.size() || width <= 0 || height <= 0) return std::nullopt;
    // DIB rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, so 4 words or
    // 16 bytes, the last byte being padding.
    const std::int64_t sourceRow = (width * bits + 31) / 32 * 4;
    const std::int64_t outputRow = (width * 24 + 31) / 32 * 4;
    if (std::max(sourceRow, outputRow) * height > std::numeric_limits<std::int32_t>::max()) return std::nullopt;

    DibToBgr24 c;
    c._bits = bits;
    c._width = static_cast<std::uint32_t>(width);
    c._rows = static_cast<std::uint32_t>(height);
    c._sourceRow = static_cast<std::uint32_t>(sourceRow);
    c._outputRow = static_cast<std::uint32_t>(outputRow);
    auto setMasks = [&c](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        for (auto [channel, mask] : {std::pair{&c._red, r}, std::pair{&c._green, g}, std::pair{&c._blue, b}}) {
            channel->mask = mask;
            // countr_zero(0) is 32, which is no valid shift for a 32-bit pixel, so an absent
            // channel gets 0. Mask 0x03E0 gives shift 5 and 5 bits.
            channel->shift = mask == 0 ? 0 : std::countr_zero(mask);
            channel->bits = std::popcount(mask);
        }
    };
    if (compression == kBiRgb && (bits == 1 || bits == 4 || bits == 8)) {
        // biClrUsed entries follow the header (0: all 2^bits); missing ones are black.
        const std::uint32_t used = LoadU32(format, 32);
        const std::uint32_t entries = used == 0 || used > (1u << bits) ? 1u << bits : used;
        // The subtraction can't wrap: headerBytes was checked against the block's size above.
        if (format.size() - headerBytes < std::uint64_t{entries} * 4) return std::nullopt;
        // Sized for 256 entries whatever the depth, so that an index past the stored colours still
        // lands inside the table.
        c._palette.assign(256 * 3, 0);
        for (std::uint32_t i = 0; i < entries; ++i) {
            for (int k = 0; k < 3; ++k) c._palette[i * 3 + k] = format[headerBytes + i * 4 + k];
        }
    } else if (compression == kBiRgb && bits == 16) {
        setMasks(0x7C00, 0x03E0, 0x001F);
    } else if (compression == kBiBitfields && (bits == 16 || bits == 32)) {
        // The three masks follow a 40-byte header, or are its own members in a larger one.
        if (format.size() < kHeaderBytes + 12) return std::nullopt;
        setMasks(LoadU32(format, 40), LoadU32(format, 44), LoadU32(format, 48));
    } else {
        return std::nullopt;
    }

    // Fields not stored below stay zero, among them the compression at offset 16, which makes the
    // format BI_RGB.
    c._outputFormat.assign(kHeaderBytes, 0);
    StoreU32(c._outputFormat, 0, kHeaderBytes);
    StoreU32(c._outputFormat, 4, static_cast<std::uint32_t>(width));
    StoreU32(c._outputFormat, 8, LoadU32(format, 8));  // the source's height, so its row order
    StoreU16(c._outputFormat, 12, 1);
    StoreU16(c._outputFormat, 14, 24);
    StoreU32(c._outputFormat, 20, c.FrameBytes());
    return c;
}

bool DibToBgr24::Convert(std::span<const std::uint8_t> source, std::span<std::uint8_t> out) const {
    if (source.size() < SourceFrameBytes() || out.size() < FrameBytes()) return false;
    for (std::uint32_t y = 0; y < _rows; ++y) {
        const std::uint8_t* in = source.data() + std::size_t{y} * _sourceRow;
        std::uint8_t* to = out.data() + std::size_t{y} * _outputRow;
        for (std::uint32_t x = 0; x < _width; ++x, to += 3) {
            if (!_palette.empty()) {
                const std::uint32_t bit = x * _bits;
                // The leftmost pixel sits in the highest bits of its byte. At 4 bits, pixel 3
                // starts at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
                const std::uint32_t index = (in[bit / 8] >> (8 - _bits - bit % 8)) & ((1u << _bits) - 1);
                to[0] = _palette[index * 3];
                to[1] = _palette[index * 3 + 1];
                to[2] = _palette[index * 3 + 2];
            } else {
                const std::uint32_t pixel = Load(in + std::size_t{x} * (_bits / 8), _bits / 8);
                to[0] = _blue.Widen(pixel);
                to[1] = _green.Widen(pixel);
                to[2] = _red.Widen(pixel);
            }
        }
        // Clears the row's padding, which the pixel loop never reaches, so the caller's old bytes
        // don't stay in the frame.
        for (std::uint32_t i = _width * 3; i < _outputRow; ++i) out[std::size_t{y} * _outputRow + i] = 0;
    }
    return true;
}

}  // namespace kestrom::examples::avi
