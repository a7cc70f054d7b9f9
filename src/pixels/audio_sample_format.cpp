/*
 * Turns the raw bytes of a wave format block into an AudioSampleFormat, or into nothing.
 * DescribeWaveFormat() reads the fields at fixed offsets, reduces an extensible block to its plain
 * tag, and lets the tag and the bit count pick the sample type. IsUsable() has the last word, so a
 * format returned from here has at least one channel and room for every channel's sample.
 */
#include "pixels/audio_sample_format.hpp"

#include <algorithm>

namespace kestrom::aviutl::plugins::kernels {
namespace {

constexpr std::uint16_t kWaveFormatPcm = 0x0001;
constexpr std::uint16_t kWaveFormatIeeeFloat = 0x0003;
constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
constexpr std::size_t kWaveFormatBytes = 16;       // up to wBitsPerSample
constexpr std::size_t kExtensibleBytes = 18 + 22;  // WAVEFORMATEX, then the extension
constexpr std::size_t kChannelMaskAt = 20;
constexpr std::size_t kSubFormatAt = 24;
// The GUID of the KSDATAFORMAT_SUBTYPE_ GUIDs after their first four bytes,
// which hold the wave format tag.
constexpr std::uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                             0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Put together from single bytes, so the block needs no alignment. The caller checks the size
// first.
std::uint16_t LoadU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t LoadU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(LoadU16(b, at)) | static_cast<std::uint32_t>(LoadU16(b, at + 2)) << 16;
}

std::optional<SampleType> IntegerType(std::uint16_t bits) {
    switch (bits) {
        case 8: return SampleType::UInt8;
        case 16: return SampleType::Int16;
        case 24: return SampleType::Int24;
        case 32: return SampleType::Int32;
        default: return std::nullopt;
    }
}

std::optional<SampleType> FloatType(std::uint16_t bits) {
    switch (bits) {
        case 32: return SampleType::Float32;
        case 64: return SampleType::Float64;
        default: return std::nullopt;
    }
}

}  // namespace

std::uint32_t SampleBytes(SampleType type) {
    switch (type) {
        case SampleType::UInt8: return 1;
        case SampleType::Int16: return 2;
        case SampleType::Int24: return 3;
        case SampleType::Int32: return 4;
        case SampleType::Float32: return 4;
        case SampleType::Float64: return 8;
    }
    return 0;
}

bool IsUsable(const AudioSampleFormat& format) {
    const std::uint32_t bytes = SampleBytes(format.type);
    if (bytes == 0 || format.channels == 0) return false;
    // Multiplied in 64 bits: 0x80000000 channels of 2 bytes would wrap to 0 in 32 bits and seem to
    // fit any frame.
    return static_cast<std::uint64_t>(format.channels) * bytes <= format.frameBytes;
}

// Example: tag 1, 2 channels, block align 4 and 16 bits give Int16, and 2 x 2 bytes fit in 4. With
// block align 3 the result is empty.
std::optional<AudioSampleFormat> DescribeWaveFormat(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kWaveFormatBytes) return std::nullopt;
    std::uint16_t tag = LoadU16(bytes, 0);
    AudioSampleFormat format;
    format.channels = LoadU16(bytes, 2);
    format.frameBytes = LoadU16(bytes, 12);
    const std::uint16_t bits = LoadU16(bytes, 14);

    if (tag == kWaveFormatExtensible) {
        // The span must reach byte 40 and the block's own size field must admit the 22 bytes of
        // extension, before anything from offset 20 on is read.
        if (bytes.size() < kExtensibleBytes || LoadU16(bytes, 16) < kExtensibleBytes - 18) return std::nullopt;
        if (!std::equal(std::begin(kSubFormatTail), std::end(kSubFormatTail), bytes.begin() + kSubFormatAt + 4)) {
            return std::nullopt;
        }
        const std::uint32_t subFormat = LoadU32(bytes, kSubFormatAt);
        // Compared in all 32 bits before the narrowing below, which would turn 0x00010001 into the
        // PCM tag.
        if (subFormat != kWaveFormatPcm && subFormat != kWaveFormatIeeeFloat) return std::nullopt;
        tag = static_cast<std::uint16_t>(subFormat);
        format.channelMask = LoadU32(bytes, kChannelMaskAt);
    }

    // At most one of the two lookups runs; any other tag leaves the type empty, as does a bit
    // count the tag does not allow.
    std::optional<SampleType> type;
    if (tag == kWaveFormatPcm) type = IntegerType(bits);
    if (tag == kWaveFormatIeeeFloat) type = FloatType(bits);
    if (!type) return std::nullopt;
    format.type = *type;
    if (!IsUsable(format)) return std::nullopt;
    return format;
}

}  // namespace kestrom::aviutl::plugins::kernels
