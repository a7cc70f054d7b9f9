#pragma once

// How an AVI audio stream is laid out and what the plug-in delivers of it.
// Hosts count audio in sample frames of nBlockAlign bytes, which is exact for
// PCM only: PCM passes through as stored, while block-coded streams (IMA and
// MS ADPCM) and G.711 are decoded to 16-bit PCM of the same rate and channel
// count, so that a position always means one sample frame.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrom::examples::avi {

enum class AudioCoding { Pcm, ImaAdpcm, MsAdpcm, ALaw, MuLaw };

inline constexpr std::uint16_t kWaveFormatPcm = 0x0001;
inline constexpr std::uint16_t kWaveFormatMsAdpcm = 0x0002;
inline constexpr std::uint16_t kWaveFormatIeeeFloat = 0x0003;
inline constexpr std::uint16_t kWaveFormatALaw = 0x0006;
inline constexpr std::uint16_t kWaveFormatMuLaw = 0x0007;
inline constexpr std::uint16_t kWaveFormatImaAdpcm = 0x0011;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
inline constexpr std::uint32_t kWaveFormatExBytes = 18;

struct AudioLayout {
    AudioCoding coding = AudioCoding::Pcm;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint16_t blockAlign = 0;        // stored bytes per block
    std::uint32_t samplesPerBlock = 1;   // sample frames per block; 1 for PCM and G.711
    std::vector<std::uint8_t> storedFormat;     // the stream's WAVEFORMATEX, 18 + cbSize bytes
    std::vector<std::uint8_t> deliveredFormat;  // WAVEFORMATEX the plug-in declares
    std::uint16_t deliveredBlockAlign = 0;

    // Decoded before delivery (everything but PCM).
    bool IsDecoded() const { return coding != AudioCoding::Pcm; }

    // Sample frames in the first `bytes` bytes of a block; a short last
    // block holds fewer than samplesPerBlock.
    std::uint32_t SamplesInBlockBytes(std::uint64_t bytes) const;

    // Sample frames in a stream of `storedBytes` bytes.
    std::uint64_t SampleCount(std::uint64_t storedBytes) const;
};

// The layout of a stream with this 'strf', or empty when the plug-in cannot
// deliver it with exact positions (another coding, or inconsistent fields).
std::optional<AudioLayout> DescribeAudio(std::span<const std::uint8_t> strf);

}  // namespace kestrom::examples::avi
