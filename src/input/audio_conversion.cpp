#include "input/audio_conversion.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <span>

#include "pixels/samples_to_pcm16.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

constexpr std::uint32_t kOutputSampleRate = 48000;
constexpr std::int64_t kOutputBlockAlign = 4;
constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// Replaces a missing or too short buffer with a zero-filled one of exactly
// `bytes`; a long enough one stays as it is.
void Grow(Buffer& buffer, std::int32_t bytes) {
    if (buffer == nullptr || buffer->size() < static_cast<std::size_t>(bytes)) {
        buffer = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(bytes));
    }
}

}  // namespace

std::int32_t AudioConversion::ToOutputSamples(std::int32_t sourceSamples, std::uint32_t sourceRate) {
    if (sourceRate == 0) return 0;
    const std::int64_t scaled = static_cast<std::int64_t>(sourceSamples) * kOutputSampleRate /
                                static_cast<std::int64_t>(sourceRate);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(scaled));
}

bool AudioConversion::Open(const WAVEFORMATEX* source, bool libraryFirst) {
    Close();
    if (source == nullptr) return false;
    // Positions cannot be scaled from a rate of 0, nor samples sized from a
    // block of 0 bytes.
    if (source->nSamplesPerSec == 0 || source->nBlockAlign == 0) return false;
    _source = source;
    _target = WAVEFORMATEX{};
    _target.wFormatTag = WAVE_FORMAT_PCM;
    _target.nChannels = 2;
    _target.nSamplesPerSec = kOutputSampleRate;
    _target.nAvgBytesPerSec = kOutputSampleRate * 4;
    _target.nBlockAlign = 4;
    _target.wBitsPerSample = 16;
    _target.cbSize = 0;

    // Plain PCM of more than two channels is the library's to mix down: Wine's
    // PCM converter accepts it and delivers noise.
    if (source->wFormatTag == WAVE_FORMAT_PCM && source->nChannels > 2) libraryFirst = true;
    if (!libraryFirst) {
        _stream = platform::AudioStream::Open(const_cast<WAVEFORMATEX*>(source), &_target);
        if (_stream) return true;
    }
    if (OpenThroughPcm16()) return true;
    _source = nullptr;
    return false;
}

// The system converter refuses the plug-in's format (Wine's and Windows' own
// PCM converters take 8- and 16-bit integer PCM of one or two channels
// only). When the library can read the samples itself (integer PCM of 8 to
// 32 bits, float of 32 or 64, WAVE_FORMAT_EXTENSIBLE of those, any channel
// count), it turns them into 16-bit PCM of the same rate with one or two
// channels, and the stream converts that: rate and channel changes stay the
// converter's.
bool AudioConversion::OpenThroughPcm16() {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(_source);
    // cbSize and what follows it are read only for the extensible tag: a
    // plain PCM format may be a 16-byte PCMWAVEFORMAT that has neither.
    std::size_t size = 16;
    if (_source->wFormatTag == kWaveFormatExtensible) size = _source->cbSize >= 22 ? 40 : 18;
    const auto samples = kernels::DescribeWaveFormat(std::span(bytes, size));
    if (!samples) return false;

    const std::uint32_t channels = kernels::Pcm16Channels(*samples);
    const std::uint64_t bytesPerSecond = std::uint64_t{_source->nSamplesPerSec} * channels * 2;
    if (bytesPerSecond > UINT32_MAX) return false;
    WAVEFORMATEX& pcm16 = _pcm16Format;
    pcm16 = WAVEFORMATEX{};
    pcm16.wFormatTag = WAVE_FORMAT_PCM;
    pcm16.nChannels = static_cast<WORD>(channels);
    pcm16.nSamplesPerSec = _source->nSamplesPerSec;
    pcm16.nAvgBytesPerSec = static_cast<DWORD>(bytesPerSecond);
    pcm16.nBlockAlign = static_cast<WORD>(channels * 2);
    pcm16.wBitsPerSample = 16;
    _stream = platform::AudioStream::Open(&pcm16, &_target);
    if (!_stream) return false;
    _sourceSamples = samples;
    return true;
}

void AudioConversion::Close() noexcept {
    _outputBuffer.reset();
    _sourceBuffer.reset();
    _pcm16Buffer.reset();
    _stream.reset();
    _sourceSamples.reset();
    _source = nullptr;
}

// Source rate x value / 48,000 in 64 bits, truncated toward zero. Empty when
// the result leaves the 32-bit range.
std::optional<std::int32_t> AudioConversion::ToSourceSamples(std::int32_t outputSamples) const {
    const std::int64_t rate = _source->nSamplesPerSec;
    const std::int64_t value = static_cast<std::int64_t>(outputSamples) * rate / std::int64_t{kOutputSampleRate};
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Makes the buffers large enough for `length` output samples; false when a
// size leaves the 32-bit range.
bool AudioConversion::UpdateBuffers(std::int32_t length, bool withOutput) {
    const auto sourceLength = ToSourceSamples(length);
    if (!sourceLength) return false;
    const std::int64_t sourceBytes = static_cast<std::int64_t>(*sourceLength) * _source->nBlockAlign;
    const std::int64_t outputBytes = kOutputBlockAlign * length;
    if (sourceBytes > INT32_MAX || outputBytes > INT32_MAX) return false;
    const std::int64_t pcm16Bytes =
        _sourceSamples ? static_cast<std::int64_t>(*sourceLength) * _pcm16Format.nBlockAlign : 0;
    if (pcm16Bytes > INT32_MAX) return false;
    Grow(_sourceBuffer, static_cast<std::int32_t>(sourceBytes));
    if (withOutput) Grow(_outputBuffer, static_cast<std::int32_t>(outputBytes));
    if (_sourceSamples) Grow(_pcm16Buffer, static_cast<std::int32_t>(pcm16Bytes));
    return true;
}

Buffer AudioConversion::Read(std::int32_t start, std::int32_t length, const Deliver& deliver) {
    // After a refused close the file counts as open without its stream.
    if (!_stream) return nullptr;
    if (!ToSourceSamples(start) || !UpdateBuffers(length, true)) return nullptr;
    if (!Convert(start, length, deliver, _outputBuffer->data())) return nullptr;
    return _outputBuffer;
}

std::optional<std::uint64_t> AudioConversion::ReadInto(std::int32_t start, std::int32_t length,
                                                       const Deliver& deliver, std::span<std::uint8_t> out) {
    if (!_stream) return std::nullopt;
    if (!ToSourceSamples(start) || !UpdateBuffers(length, false)) return std::nullopt;
    const auto outputBytes = static_cast<std::uint64_t>(kOutputBlockAlign * length);
    if (out.size() < outputBytes) return outputBytes;
    if (!Convert(start, length, deliver, out.data())) return std::nullopt;
    return outputBytes;
}

bool AudioConversion::Convert(std::int32_t start, std::int32_t length, const Deliver& deliver,
                              std::uint8_t* output) {
    const auto sourceStart = ToSourceSamples(start);
    const auto sourceLength = ToSourceSamples(length);
    if (!sourceStart || !sourceLength) return false;
    const std::size_t outputBytes = static_cast<std::size_t>(kOutputBlockAlign * length);
    // Less than one source sample: silence, without asking the plug-in for
    // nothing.
    if (*sourceLength == 0) {
        std::memset(output, 0, outputBytes);
        return true;
    }

    const int delivered = deliver(*sourceStart, *sourceLength, _sourceBuffer->data());
    if (delivered <= 0) return false;

    // Convert only what the plug-in delivered; what it did not deliver, and
    // what the converter did not produce, is silence rather than an earlier
    // read's samples.
    const std::int64_t frames = std::min<std::int64_t>(delivered, *sourceLength);
    std::uint8_t* source = _sourceBuffer->data();
    std::int64_t sourceBytes = frames * _source->nBlockAlign;
    if (_sourceSamples) {
        // A format the converter refuses: 16-bit PCM of the source rate first.
        if (!kernels::SamplesToPcm16(*_sourceBuffer, *_sourceSamples, *_pcm16Buffer,
                                     static_cast<std::size_t>(frames))) {
            return false;
        }
        source = _pcm16Buffer->data();
        sourceBytes = frames * _pcm16Format.nBlockAlign;
    }
    const std::int64_t produced = _stream.Convert(source, static_cast<std::uint32_t>(sourceBytes), output,
                                                  static_cast<std::uint32_t>(outputBytes));
    if (produced < 0) return false;
    std::memset(output + produced, 0, outputBytes - static_cast<std::size_t>(produced));
    return true;
}

}  // namespace kestrom::aviutl::plugins::input
