// InputPlugin: reading audio as 48,000 Hz 16-bit stereo PCM through the
// file's conversion stream.

#include <algorithm>
#include <climits>
#include <cstring>

#include "input/input_plugin_state.hpp"
#include "pixels/samples_to_pcm16.hpp"

namespace kestrom::aviutl::plugins {

namespace {

constexpr std::int64_t kOutputBlockAlign = 4;

// Replaces a missing or too short buffer with a zero-filled one of exactly
// `bytes`; a long enough one stays as it is.
void Grow(InputPlugin::Buffer& buffer, std::int32_t bytes) {
    if (buffer == nullptr || buffer->size() < static_cast<std::size_t>(bytes)) {
        buffer = MakeBuffer(static_cast<std::size_t>(bytes));
    }
}

}  // namespace

// Source rate x value / 48,000 in 64 bits, truncated toward zero. Empty when
// the result leaves the 32-bit range.
std::optional<std::int32_t> InputPlugin::State::CalcSourceAudioSampleValue(std::int32_t destSampleValue) const {
    const std::int64_t rate = _mediaInfoBase->audioFormat->nSamplesPerSec;
    const std::int64_t outputRate = _mediaAudioDecompressFormat->nSamplesPerSec;
    const std::int64_t value = static_cast<std::int64_t>(destSampleValue) * rate / outputRate;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Makes both buffers large enough for `length` output samples; false when a
// size leaves the 32-bit range.
bool InputPlugin::State::UpdateAudioBuffers(std::int32_t length) {
    const auto sourceLength = CalcSourceAudioSampleValue(length);
    if (!sourceLength) return false;
    const std::int64_t sourceBytes = static_cast<std::int64_t>(*sourceLength) * _mediaInfoBase->audioFormat->nBlockAlign;
    const std::int64_t outputBytes = kOutputBlockAlign * length;
    if (sourceBytes > INT32_MAX || outputBytes > INT32_MAX) return false;
    // The 16-bit samples the library makes of a format the converter refuses.
    const std::int64_t pcm16Bytes =
        _mediaAudioSourceSamples ? static_cast<std::int64_t>(*sourceLength) * _mediaAudioPcm16Format.nBlockAlign : 0;
    if (pcm16Bytes > INT32_MAX) return false;
    Grow(_mediaAudioBuffer, static_cast<std::int32_t>(sourceBytes));
    Grow(_mediaAudioDecompressBuffer, static_cast<std::int32_t>(outputBytes));
    if (_mediaAudioSourceSamples) Grow(_mediaAudioPcm16Buffer, static_cast<std::int32_t>(pcm16Bytes));
    return true;
}

InputPlugin::Buffer InputPlugin::State::ReadMediaFileAudio(std::int32_t start, std::int32_t length) {
    if (!HasOpenMedia(InputMediaFlags::Audio)) return nullptr;
    if (start < 0 || length < 0) return nullptr;
    if (length == 0) return MakeBuffer(1);
    // After a refused close the file counts as open without its stream.
    if (!_mediaAudioHandle) return nullptr;

    const auto sourceStart = CalcSourceAudioSampleValue(start);
    const auto sourceLength = CalcSourceAudioSampleValue(length);
    if (!sourceStart || !sourceLength) return nullptr;
    if (!UpdateAudioBuffers(length)) return nullptr;

    auto& output = *_mediaAudioDecompressBuffer;
    const std::size_t outputBytes = static_cast<std::size_t>(kOutputBlockAlign * length);
    // Less than one source sample: silence, without asking the plug-in for
    // nothing.
    if (*sourceLength == 0) {
        std::memset(output.data(), 0, outputBytes);
        return _mediaAudioDecompressBuffer;
    }

    const int delivered = _pi->readAudioFunc(_mediaHandle, *sourceStart, *sourceLength, _mediaAudioBuffer->data());
    if (delivered <= 0) return nullptr;

    // Convert only what the plug-in delivered; what it did not deliver, and
    // what the converter did not produce, is silence rather than an earlier
    // read's samples.
    const std::int64_t frames = std::min<std::int64_t>(delivered, *sourceLength);
    std::uint8_t* source = _mediaAudioBuffer->data();
    std::int64_t sourceBytes = frames * _mediaInfoBase->audioFormat->nBlockAlign;
    if (_mediaAudioSourceSamples) {
        // A format the converter refuses: 16-bit PCM of the source rate first.
        if (!kernels::SamplesToPcm16(*_mediaAudioBuffer, *_mediaAudioSourceSamples, *_mediaAudioPcm16Buffer,
                                     static_cast<std::size_t>(frames))) {
            return nullptr;
        }
        source = _mediaAudioPcm16Buffer->data();
        sourceBytes = frames * _mediaAudioPcm16Format.nBlockAlign;
    }
    const std::int64_t produced = _mediaAudioHandle.Convert(source, static_cast<std::uint32_t>(sourceBytes),
                                                            output.data(), static_cast<std::uint32_t>(outputBytes));
    if (produced < 0) return nullptr;
    std::memset(output.data() + produced, 0, outputBytes - static_cast<std::size_t>(produced));
    return _mediaAudioDecompressBuffer;
}

}  // namespace kestrom::aviutl::plugins
