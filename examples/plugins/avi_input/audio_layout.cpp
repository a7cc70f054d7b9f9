#include "audio_layout.hpp"

#include <algorithm>

#include "riff.hpp"

namespace kestrom::examples::avi {
namespace {

// Per channel, an IMA ADPCM block starts with a 4-byte header holding the
// first sample, then groups of 4 bytes holding 8 samples each.
constexpr std::uint32_t kImaHeaderBytes = 4;
// Per channel, an MS ADPCM block starts with a 7-byte header holding the
// first two samples; every later byte holds two 4-bit codes.
constexpr std::uint32_t kMsHeaderBytes = 7;
constexpr std::uint32_t kMsAdpcmCoefficientBytes = 4;

struct WaveFields {
    std::uint16_t tag, channels;
    std::uint32_t samplesPerSecond;
    std::uint16_t blockAlign, bitsPerSample, cbSize;
    std::span<const std::uint8_t> extension;  // the cbSize bytes, all present
};

std::optional<WaveFields> ParseWaveFormat(std::span<const std::uint8_t> strf) {
    if (strf.size() < 16) return std::nullopt;
    WaveFields f{LoadU16(strf, 0), LoadU16(strf, 2), LoadU32(strf, 4), LoadU16(strf, 12), LoadU16(strf, 14), 0, {}};
    if (strf.size() >= kWaveFormatExBytes) {
        f.cbSize = LoadU16(strf, 16);
        if (f.cbSize > strf.size() - kWaveFormatExBytes) return std::nullopt;
        f.extension = strf.subspan(kWaveFormatExBytes, f.cbSize);
    }
    if (f.channels == 0 || f.samplesPerSecond == 0 || f.blockAlign == 0) return std::nullopt;
    return f;
}

std::vector<std::uint8_t> WaveFormatBytes(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                                          std::uint16_t blockAlign, std::uint16_t bits,
                                          std::span<const std::uint8_t> extension) {
    std::vector<std::uint8_t> bytes(kWaveFormatExBytes + extension.size());
    StoreU16(bytes, 0, tag);
    StoreU16(bytes, 2, channels);
    StoreU32(bytes, 4, rate);
    StoreU32(bytes, 8, rate * blockAlign);
    StoreU16(bytes, 12, blockAlign);
    StoreU16(bytes, 14, bits);
    StoreU16(bytes, 16, static_cast<std::uint16_t>(extension.size()));
    std::copy(extension.begin(), extension.end(), bytes.begin() + kWaveFormatExBytes);
    return bytes;
}

// The stream's WAVEFORMATEX as stored: 18 + cbSize bytes, a 16-byte
// PCMWAVEFORMAT completed with cbSize 0.
std::vector<std::uint8_t> StoredFormat(const WaveFields& f, std::span<const std::uint8_t> strf) {
    std::vector<std::uint8_t> bytes(strf.begin(), strf.begin() + std::min<std::size_t>(
                                                                     strf.size(), kWaveFormatExBytes + f.cbSize));
    bytes.resize(kWaveFormatExBytes + f.cbSize, 0);
    return bytes;
}

// WAVEFORMATEXTENSIBLE whose SubFormat is the PCM or IEEE float GUID: its
// sample frames are nBlockAlign bytes as for plain PCM.
bool IsPcmExtensible(const WaveFields& f) {
    constexpr std::size_t kSubFormatAt = 6;  // after wValidBitsPerSample and dwChannelMask
    constexpr std::uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                            0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (f.extension.size() < kSubFormatAt + 16) return false;
    const std::uint32_t data1 = LoadU32(f.extension, kSubFormatAt);
    if (data1 != kWaveFormatPcm && data1 != kWaveFormatIeeeFloat) return false;
    return std::equal(std::begin(kGuidTail), std::end(kGuidTail), f.extension.begin() + kSubFormatAt + 4);
}

// wSamplesPerBlock, the first member after WAVEFORMATEX in both ADPCM
// formats, must agree with the block size when it is given: a decoder
// follows the field, the positions here follow the block size.
bool SamplesPerBlockAgrees(const WaveFields& f, std::uint32_t samplesPerBlock) {
    return f.extension.size() < 2 || LoadU16(f.extension, 0) == samplesPerBlock;
}

std::optional<AudioLayout> Describe(const WaveFields& f, std::span<const std::uint8_t> strf) {
    AudioLayout layout;
    layout.channels = f.channels;
    layout.samplesPerSecond = f.samplesPerSecond;
    layout.blockAlign = f.blockAlign;
    const std::uint32_t channels = f.channels;

    switch (f.tag) {
        case kWaveFormatExtensible:
            if (!IsPcmExtensible(f)) return std::nullopt;
            [[fallthrough]];
        case kWaveFormatPcm:
        case kWaveFormatIeeeFloat:
            layout.coding = AudioCoding::Pcm;
            layout.storedFormat = StoredFormat(f, strf);
            layout.deliveredFormat = layout.storedFormat;
            layout.deliveredBlockAlign = f.blockAlign;
            return layout;
        case kWaveFormatImaAdpcm:
            if (f.bitsPerSample != 4 || f.blockAlign <= kImaHeaderBytes * channels) return std::nullopt;
            layout.coding = AudioCoding::ImaAdpcm;
            layout.samplesPerBlock = 1 + (f.blockAlign - kImaHeaderBytes * channels) / (4 * channels) * 8;
            break;
        case kWaveFormatMsAdpcm: {
            if (f.bitsPerSample != 4 || f.blockAlign < kMsHeaderBytes * channels) return std::nullopt;
            // The decoder needs the coefficient table that follows wSamplesPerBlock and wNumCoef.
            if (f.extension.size() < 4) return std::nullopt;
            const std::uint32_t coefficients = LoadU16(f.extension, 2);
            if (coefficients == 0 || f.extension.size() < 4 + coefficients * kMsAdpcmCoefficientBytes) {
                return std::nullopt;
            }
            layout.coding = AudioCoding::MsAdpcm;
            layout.samplesPerBlock = 2 + (f.blockAlign - kMsHeaderBytes * channels) * 2 / channels;
            break;
        }
        case kWaveFormatALaw:
        case kWaveFormatMuLaw:
            if (f.bitsPerSample != 8 || f.blockAlign != channels) return std::nullopt;
            layout.coding = f.tag == kWaveFormatALaw ? AudioCoding::ALaw : AudioCoding::MuLaw;
            break;
        default:
            return std::nullopt;
    }
    if (layout.samplesPerBlock > 1 && !SamplesPerBlockAgrees(f, layout.samplesPerBlock)) return std::nullopt;
    // The decoded format's nBlockAlign and nAvgBytesPerSec must fit their fields.
    if (channels > 0x7FFF || std::uint64_t{f.samplesPerSecond} * 2 * channels > 0xFFFFFFFFu) return std::nullopt;

    layout.storedFormat = StoredFormat(f, strf);
    layout.deliveredBlockAlign = static_cast<std::uint16_t>(2 * channels);
    layout.deliveredFormat = WaveFormatBytes(kWaveFormatPcm, f.channels, f.samplesPerSecond,
                                             layout.deliveredBlockAlign, 16, {});
    return layout;
}

}  // namespace

std::uint32_t AudioLayout::SamplesInBlockBytes(std::uint64_t bytes) const {
    const std::uint64_t header = coding == AudioCoding::ImaAdpcm  ? kImaHeaderBytes * channels
                                 : coding == AudioCoding::MsAdpcm ? kMsHeaderBytes * channels
                                                                  : 0;
    bytes = std::min<std::uint64_t>(bytes, blockAlign);
    std::uint64_t samples = 0;
    switch (coding) {
        case AudioCoding::ImaAdpcm:
            samples = bytes < header ? 0 : 1 + (bytes - header) / (4 * channels) * 8;
            break;
        case AudioCoding::MsAdpcm:
            samples = bytes < header ? 0 : 2 + (bytes - header) * 2 / channels;
            break;
        default:
            samples = bytes / blockAlign;
            break;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(samples, samplesPerBlock));
}

std::uint64_t AudioLayout::SampleCount(std::uint64_t storedBytes) const {
    if (blockAlign == 0) return 0;
    return storedBytes / blockAlign * samplesPerBlock + SamplesInBlockBytes(storedBytes % blockAlign);
}

std::optional<AudioLayout> DescribeAudio(std::span<const std::uint8_t> strf) {
    const std::optional<WaveFields> fields = ParseWaveFormat(strf);
    if (!fields) return std::nullopt;
    return Describe(*fields, strf);
}

}  // namespace kestrom::examples::avi
