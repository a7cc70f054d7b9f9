/*
 * Chooses a conversion from a WAVEFORMATEX and applies it to blocks of interleaved samples. For
 * does all the judging: it finds the sample coding, checks that the fields agree, picks the kind
 * and builds the format record for the host. Convert then needs only the kind, the channel count
 * and the two block sizes, and keeps no state between calls, so any run of whole sample frames can
 * be converted by itself.
 */
#include "audio_conversion.hpp"

#include <algorithm>
#include <cstring>

#include "audio_layout.hpp"
#include "riff.hpp"

namespace kestrom::examples::avi {
namespace {

constexpr std::uint16_t kOutputPcm = kWaveFormatPcm;
constexpr std::uint16_t kOutputFloat = kWaveFormatIeeeFloat;

// The tag of the sample coding: the SubFormat's first member for
// WAVE_FORMAT_EXTENSIBLE (PCM and float GUIDs only), the tag itself
// otherwise; 0 when it is neither PCM nor float.
std::uint16_t SampleTag(std::span<const std::uint8_t> format) {
    // The caller must have checked that the tag's two bytes are there.
    const std::uint16_t tag = LoadU16(format, 0);
    if (tag == kWaveFormatPcm || tag == kWaveFormatIeeeFloat) return tag;
    if (tag != kWaveFormatExtensible || format.size() < kWaveFormatExBytes) return 0;
    constexpr std::size_t kSubFormatAt = kWaveFormatExBytes + 6;
    constexpr std::uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                            0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // The extension must declare its full 22 bytes and the block must really hold them, since the
    // declared size alone does not bound the reads below.
    if (LoadU16(format, 16) < 22 || format.size() < kSubFormatAt + 16) return 0;
    const std::uint32_t data1 = LoadU32(format, kSubFormatAt);
    if (data1 != kWaveFormatPcm && data1 != kWaveFormatIeeeFloat) return 0;
    // The first four bytes carry the tag only if the other twelve are those of the standard audio
    // GUIDs; any other GUID is an unknown coding.
    if (!std::equal(std::begin(kGuidTail), std::end(kGuidTail), format.begin() + kSubFormatAt + 4)) return 0;
    return static_cast<std::uint16_t>(data1);
}

std::int32_t LoadS24(const std::uint8_t* p) {
    const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    // Shifting up puts the sign bit of the sample at bit 31, and the signed shift back copies it
    // down: 0xFFFFFF becomes 0xFFFFFF00 and then -1.
    return static_cast<std::int32_t>(v << 8) >> 8;
}

// Copied bytewise because the output pointer need not be aligned for a float.
void StoreFloat(std::uint8_t* p, float value) { std::memcpy(p, &value, sizeof value); }

}  // namespace

std::optional<AudioConversion> AudioConversion::For(std::span<const std::uint8_t> format) {
    if (format.size() < 16) return std::nullopt;
    const std::uint16_t tag = SampleTag(format);
    const std::uint16_t channels = LoadU16(format, 2);
    const std::uint32_t rate = LoadU32(format, 4);
    const std::uint16_t blockAlign = LoadU16(format, 12);
    const std::uint16_t bits = LoadU16(format, 14);
    // The samples must be packed without gaps, as Convert steps through them by their width:
    // 24-bit stereo needs a block of 2 x 3 = 6. A depth of 0 can pass here and is refused by the
    // switches below.
    if (tag == 0 || channels == 0 || rate == 0 || bits % 8 != 0 || blockAlign != channels * (bits / 8)) {
        return std::nullopt;
    }

    AudioConversion conversion;
    std::uint16_t outputTag = kOutputFloat;
    if (tag == kWaveFormatPcm) {
        switch (bits) {
            case 8: conversion._kind = Kind::Unsigned8; outputTag = kOutputPcm; break;
            case 16: conversion._kind = Kind::Copy; outputTag = kOutputPcm; break;
            case 24: conversion._kind = Kind::Signed24; break;
            case 32: conversion._kind = Kind::Signed32; break;
            default: return std::nullopt;
        }
    } else {
        switch (bits) {
            case 32: conversion._kind = Kind::Copy; break;
            case 64: conversion._kind = Kind::Float64; break;
            default: return std::nullopt;
        }
    }
    const std::uint32_t outputBytes = outputTag == kOutputPcm ? 2 : 4;
    // nBlockAlign and nAvgBytesPerSec of the result must fit their fields.
    if (std::uint64_t{channels} * outputBytes > 0xFFFF ||
        std::uint64_t{channels} * outputBytes * rate > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    conversion._channels = channels;
    conversion._sourceBlockAlign = blockAlign;
    conversion._blockAlign = static_cast<std::uint16_t>(channels * outputBytes);
    // Zero-filled, so cbSize in the last two bytes stays 0 without being stored.
    conversion._format.assign(kWaveFormatExBytes, 0);
    StoreU16(conversion._format, 0, outputTag);
    StoreU16(conversion._format, 2, channels);
    StoreU32(conversion._format, 4, rate);
    StoreU32(conversion._format, 8, rate * conversion._blockAlign);
    StoreU16(conversion._format, 12, conversion._blockAlign);
    StoreU16(conversion._format, 14, static_cast<std::uint16_t>(outputBytes * 8));
    return conversion;
}

void AudioConversion::Convert(std::span<const std::uint8_t> source, std::span<std::uint8_t> out,
                              std::size_t frames) const {
    // Cut to the whole sample frames both buffers can hold, so a short buffer converts less and is
    // not overrun. The divisors are non-zero in an object that For returned.
    frames = std::min({frames, source.size() / _sourceBlockAlign, out.size() / _blockAlign});
    const std::size_t samples = frames * _channels;
    const std::uint8_t* in = source.data();
    std::uint8_t* to = out.data();
    switch (_kind) {
        case Kind::Copy:
            // Copy is chosen only for 16-bit PCM and 32-bit float, where source and output blocks
            // have the same size.
            std::memcpy(to, in, frames * _blockAlign);
            break;
        case Kind::Unsigned8:
            for (std::size_t i = 0; i < samples; ++i) {
                // Silence at 128 becomes 0, 0 becomes -32768 and 255 becomes 32512. The cast keeps
                // the two's complement bits, which are stored low byte first.
                const auto value = static_cast<std::uint16_t>((in[i] - 128) * 256);
                to[2 * i] = static_cast<std::uint8_t>(value);
                to[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
            }
            break;
        case Kind::Signed24:
            // The divisor is 2^23, so the range is -1 up to just below 1. A float's 24-bit
            // significand holds every such value exactly.
            for (std::size_t i = 0; i < samples; ++i) StoreFloat(to + 4 * i, LoadS24(in + 3 * i) / 8388608.0f);
            break;
        case Kind::Signed32:
            for (std::size_t i = 0; i < samples; ++i) {
                std::int32_t value;
                std::memcpy(&value, in + 4 * i, sizeof value);
                // A double holds any 32-bit integer exactly, so the value is rounded once, in the
                // cast to float.
                StoreFloat(to + 4 * i, static_cast<float>(static_cast<double>(value) / 2147483648.0));
            }
            break;
        case Kind::Float64:
            for (std::size_t i = 0; i < samples; ++i) {
                double value;
                std::memcpy(&value, in + 8 * i, sizeof value);
                // Values beyond -1 and 1 are not clipped.
                StoreFloat(to + 4 * i, static_cast<float>(value));
            }
            break;
    }
}

}  // namespace kestrom::examples::avi
