#pragma once

// Interleaved linear audio samples as a conversion reads them, and how a
// WAVEFORMATEX block (plain PCM, IEEE float, or WAVE_FORMAT_EXTENSIBLE with
// a PCM or float SubFormat) describes them.

#include <cstdint>
#include <optional>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

enum class SampleType : std::uint8_t {
    UInt8,    // unsigned, 128 = silence
    Int16,    // signed little-endian integers of 2, 3 and 4 bytes
    Int24,
    Int32,
    Float32,  // IEEE float little-endian, full scale at -1.0 and +1.0
    Float64,
};

// Bytes of one sample of `type` (1, 2, 3, 4, 4, 8).
std::uint32_t SampleBytes(SampleType type);

struct AudioSampleFormat {
    SampleType type = SampleType::Int16;
    std::uint32_t channels = 0;    // at least 1
    std::uint32_t frameBytes = 0;  // from one sample frame to the next (nBlockAlign); at least channels x sample bytes
    // Speaker positions of the channels in WAVE_FORMAT_EXTENSIBLE's
    // dwChannelMask bit order: channel i sits at the i-th set bit. 0 means
    // the default order, the first `channels` positions (six channels are
    // FL FR FC LFE BL BR).
    std::uint32_t channelMask = 0;
};

// True when a conversion can read samples of this format.
bool IsUsable(const AudioSampleFormat& format);

// Reads a WAVEFORMATEX of `bytes.size()` bytes: wFormatTag 1 with 8, 16,
// 24 or 32 bits, wFormatTag 3 with 32 or 64 bits, or wFormatTag 0xFFFE with
// cbSize >= 22 and the KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT SubFormat and
// those container sizes (wValidBitsPerSample is not needed: valid bits sit
// at the top of the container). The first two need 16 bytes, the last 40.
// Empty for anything else, or when nBlockAlign cannot hold one sample of
// every channel.
std::optional<AudioSampleFormat> DescribeWaveFormat(std::span<const std::uint8_t> bytes);

}  // namespace kestrom::aviutl::plugins::kernels
