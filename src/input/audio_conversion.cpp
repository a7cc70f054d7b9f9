#include "input/audio_conversion.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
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

bool AudioConversion::Open(const WAVEFORMATEX* source, bool libraryFirst, std::int32_t sourceSamples) {
    Close();
    if (source == nullptr) return false;
    _sourceSamples = sourceSamples;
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
    _sampleFormat = samples;
    return true;
}

// The same pair afresh, for a run that starts anew: a resampler's state is
// the stream's, and a new stream has none.
bool AudioConversion::OpenStream() {
    WAVEFORMATEX* from = _sampleFormat ? &_pcm16Format : const_cast<WAVEFORMATEX*>(_source);
    _stream.reset();
    _stream = platform::AudioStream::Open(from, &_target);
    return static_cast<bool>(_stream);
}

void AudioConversion::Close() noexcept {
    _outputBuffer.reset();
    _sourceBuffer.reset();
    _pcm16Buffer.reset();
    _stream.reset();
    _sampleFormat.reset();
    _source = nullptr;
    _sourceSamples = 0;
    _run = Run{};
}

namespace {

// Where the source and output grids meet: every `source` source samples,
// `output` samples at 48 kHz.
struct GridPeriod {
    std::int64_t source;
    std::int64_t output;
};

GridPeriod PeriodOf(std::uint32_t rate) {
    const std::int64_t common = std::gcd<std::int64_t, std::int64_t>(rate, kOutputSampleRate);
    return GridPeriod{rate / common, kOutputSampleRate / common};
}

// Source samples a fresh run converts before the read it starts for, so
// that a resampler's memory of earlier samples is that of a longer run.
constexpr std::int64_t kSettlingSamples = 64;
// Source samples asked for past the one that covers a read's end: a
// resampler that interpolates gives a sample only once the next has come.
constexpr std::int64_t kLookAhead = 1;
// The most source bytes asked for at once; longer reads ask in turns.
constexpr std::int64_t kMostSourceBytes = std::int64_t{1} << 24;

}  // namespace

Buffer AudioConversion::Read(std::int32_t start, std::int32_t length, const Deliver& deliver) {
    // After a refused close the file counts as open without its stream.
    if (!_stream) return nullptr;
    const std::int64_t outputBytes = kOutputBlockAlign * length;
    if (outputBytes > INT32_MAX) return nullptr;
    Grow(_outputBuffer, static_cast<std::int32_t>(outputBytes));
    if (!Fill(start, length, deliver, _outputBuffer->data())) return nullptr;
    return _outputBuffer;
}

std::optional<std::uint64_t> AudioConversion::ReadInto(std::int32_t start, std::int32_t length,
                                                       const Deliver& deliver, std::span<std::uint8_t> out) {
    if (!_stream) return std::nullopt;
    const std::int64_t outputBytes = kOutputBlockAlign * length;
    if (outputBytes > INT32_MAX) return std::nullopt;
    if (out.size() < static_cast<std::uint64_t>(outputBytes)) return static_cast<std::uint64_t>(outputBytes);
    if (!Fill(start, length, deliver, out.data())) return std::nullopt;
    return static_cast<std::uint64_t>(outputBytes);
}

bool AudioConversion::Fill(std::int64_t start, std::int64_t length, const Deliver& deliver, std::uint8_t* output) {
    const std::int64_t end = start + length;
    const bool continues = _run.valid && start >= _run.madeStart && start <= _run.MadeEnd();
    if (!continues && !Restart(start)) return false;
    if (!MakeUpTo(end, deliver)) {
        _run.valid = false;
        return false;
    }
    // What the run holds of [start, end); silence past it.
    const std::int64_t from = std::clamp<std::int64_t>(start - _run.madeStart, 0, _run.MadeEnd() - _run.madeStart);
    const std::int64_t held = std::clamp<std::int64_t>(_run.MadeEnd() - start, 0, length);
    if (held > 0) std::memcpy(output, _run.made.data() + from * kOutputBlockAlign, static_cast<std::size_t>(held * 4));
    std::memset(output + held * 4, 0, static_cast<std::size_t>((length - held) * 4));
    // Kept: what lies past this read, for the next.
    const std::int64_t used = std::clamp<std::int64_t>(end - _run.madeStart, 0, _run.MadeEnd() - _run.madeStart);
    _run.made.erase(_run.made.begin(), _run.made.begin() + static_cast<std::ptrdiff_t>(used * 4));
    _run.madeStart += used;
    return true;
}

bool AudioConversion::Restart(std::int64_t start) {
    const std::uint32_t rate = _source->nSamplesPerSec;
    const GridPeriod period = PeriodOf(rate);
    std::int64_t periods = start / period.output;
    // Only a change of rate remembers earlier samples.
    if (rate != kOutputSampleRate) {
        periods -= (kSettlingSamples + period.source - 1) / period.source;
        periods = std::max<std::int64_t>(periods, 0);
    }
    if (_run.streamUsed && !OpenStream()) return false;
    _run = Run{};
    _run.valid = true;
    _run.nextSource = periods * period.source;
    _run.madeStart = periods * period.output;
    return true;
}

bool AudioConversion::MakeUpTo(std::int64_t end, const Deliver& deliver) {
    const std::int64_t rate = _source->nSamplesPerSec;
    const std::int64_t lookAhead = rate == kOutputSampleRate ? 0 : kLookAhead;
    // The source sample that covers `end`, rounded up.
    const std::int64_t covering = (end * rate + kOutputSampleRate - 1) / kOutputSampleRate;
    // A converter that makes less than the rates say stops at the stream's
    // end, or a little past what should have been enough.
    const std::int64_t enough = covering + lookAhead + PeriodOf(static_cast<std::uint32_t>(rate)).source + 16;
    const std::int64_t blockAlign = _source->nBlockAlign;
    while (_run.MadeEnd() < end) {
        std::int64_t frames = std::max<std::int64_t>(covering + lookAhead - _run.nextSource, 1);
        if (_sourceSamples > 0) frames = std::min(frames, _sourceSamples - _run.nextSource);
        if (frames <= 0 || _run.nextSource >= enough || _run.nextSource > INT32_MAX) break;  // the stream's end
        frames = std::min({frames, std::max<std::int64_t>(kMostSourceBytes / blockAlign, 1),
                           INT32_MAX - _run.nextSource});
        const std::int64_t sourceBytes = frames * blockAlign;
        const std::int64_t pcm16Bytes = _sampleFormat ? frames * _pcm16Format.nBlockAlign : 0;
        if (sourceBytes > INT32_MAX || pcm16Bytes > INT32_MAX) return false;
        Grow(_sourceBuffer, static_cast<std::int32_t>(sourceBytes));
        if (_sampleFormat) Grow(_pcm16Buffer, static_cast<std::int32_t>(pcm16Bytes));
        const int delivered = deliver(static_cast<std::int32_t>(_run.nextSource), static_cast<std::int32_t>(frames),
                                      _sourceBuffer->data());
        if (delivered <= 0) return false;
        const std::int64_t got = std::min<std::int64_t>(delivered, frames);
        if (!ConvertDelivered(got)) return false;
        _run.nextSource += got;
        if (got < frames) {
            // Less than asked: what came is this read's, and the next read
            // asks afresh rather than after a gap.
            _run.valid = false;
            break;
        }
    }
    return true;
}

bool AudioConversion::ConvertDelivered(std::int64_t frames) {
    std::uint8_t* source = _sourceBuffer->data();
    std::int64_t sourceBytes = frames * _source->nBlockAlign;
    if (_sampleFormat) {
        // A format the converter refuses: 16-bit PCM of the source rate first.
        if (!kernels::SamplesToPcm16(*_sourceBuffer, *_sampleFormat, *_pcm16Buffer, static_cast<std::size_t>(frames))) {
            return false;
        }
        source = _pcm16Buffer->data();
        sourceBytes = frames * _pcm16Format.nBlockAlign;
    }
    // Room for what the rates give, and a few samples a converter may have
    // held back from the conversion before.
    const std::int64_t rate = _source->nSamplesPerSec;
    const std::int64_t room = ((frames * kOutputSampleRate + rate - 1) / rate + 8) * kOutputBlockAlign;
    if (room > INT32_MAX) return false;
    _run.streamUsed = true;
    std::int64_t offset = 0;
    while (sourceBytes > 0) {
        const std::size_t madeBytes = _run.made.size();
        _run.made.resize(madeBytes + static_cast<std::size_t>(room));
        platform::AudioStream::Converted converted;
        if (!_stream.Convert(source + offset, static_cast<std::uint32_t>(sourceBytes), _run.made.data() + madeBytes,
                             static_cast<std::uint32_t>(room), converted)) {
            _run.made.resize(madeBytes);
            return false;
        }
        // Whole samples only; a converter that made none for what it took
        // would take the rest in the same way.
        _run.made.resize(madeBytes + converted.produced / kOutputBlockAlign * kOutputBlockAlign);
        if (converted.sourceUsed == 0) break;
        offset += converted.sourceUsed;
        sourceBytes -= converted.sourceUsed;
    }
    return true;
}

}  // namespace kestrom::aviutl::plugins::input
