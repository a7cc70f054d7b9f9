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

void AudioConversion::Close() noexcept {
    _outputBuffer.reset();
    _sourceBuffer.reset();
    _pcm16Buffer.reset();
    _stream.reset();
    _sampleFormat.reset();
    _source = nullptr;
    _sourceSamples = 0;
    _piece = Piece{};
    _made.clear();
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

// A piece is whole grid periods of at least this many 48 kHz samples.
constexpr std::int64_t kPieceSamples = 4096;
// Source samples converted before and after a piece, and dropped, so that a
// resampler's memory and look-ahead at the piece's edges are those of a
// conversion of the whole.
constexpr std::int64_t kMarginSamples = 64;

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
    if (_source->nSamplesPerSec == kOutputSampleRate) return FillAtOutputRate(start, length, deliver, output);
    const GridPeriod period = PeriodOf(_source->nSamplesPerSec);
    const std::int64_t pieceOutput = (kPieceSamples + period.output - 1) / period.output * period.output;
    for (std::int64_t at = start; at < start + length;) {
        const std::int64_t index = at / pieceOutput;
        if (_piece.index != index && !MakePiece(index, pieceOutput, deliver)) {
            _piece.index = -1;
            return false;
        }
        const std::int64_t within = at - index * pieceOutput;
        const std::int64_t count = std::min(start + length - at, pieceOutput - within);
        std::memcpy(output + (at - start) * kOutputBlockAlign, _piece.samples.data() + within * kOutputBlockAlign,
                    static_cast<std::size_t>(count * kOutputBlockAlign));
        at += count;
    }
    return true;
}

// Nothing to resample: the read's own source samples, converted on their
// own (a change of channels or sample size remembers nothing); silence past
// what the plug-in delivered.
bool AudioConversion::FillAtOutputRate(std::int64_t start, std::int64_t length, const Deliver& deliver,
                                       std::uint8_t* output) {
    std::int64_t frames = length;
    if (_sourceSamples > 0) frames = std::clamp<std::int64_t>(_sourceSamples - start, 0, length);
    std::int64_t made = 0;
    if (frames > 0) {
        const int delivered = DeliverSource(start, frames, deliver);
        if (delivered <= 0) return false;
        made = std::min<std::int64_t>(ConvertDelivered(std::min<std::int64_t>(delivered, frames), output, length),
                                      length);
        if (made < 0) return false;
    }
    std::memset(output + made * kOutputBlockAlign, 0, static_cast<std::size_t>((length - made) * kOutputBlockAlign));
    return true;
}

// Piece `index`: output samples [index x pieceOutput, (index + 1) x
// pieceOutput), converted as a run of its own (the converter started anew)
// from a source sample on the grid, margins on both sides. Every read, in any blocks, takes its samples
// from the same pieces, so that blocks give the samples of one read
// whatever the converter keeps between conversions.
bool AudioConversion::MakePiece(std::int64_t index, std::int64_t pieceOutput, const Deliver& deliver) {
    const GridPeriod period = PeriodOf(_source->nSamplesPerSec);
    const std::int64_t marginPeriods = (kMarginSamples + period.source - 1) / period.source;
    const std::int64_t firstPeriod = std::max<std::int64_t>(index * (pieceOutput / period.output) - marginPeriods, 0);
    const std::int64_t sourceStart = firstPeriod * period.source;
    const std::int64_t outputStart = firstPeriod * period.output;
    std::int64_t sourceEnd = ((index + 1) * (pieceOutput / period.output) + marginPeriods) * period.source;
    if (_sourceSamples > 0) sourceEnd = std::min<std::int64_t>(sourceEnd, _sourceSamples);
    if (sourceStart > INT32_MAX) return false;
    sourceEnd = std::min<std::int64_t>(sourceEnd, INT32_MAX);

    _piece.index = index;
    _piece.samples.assign(static_cast<std::size_t>(pieceOutput * kOutputBlockAlign), 0);
    // Past the end of a stream of known length: silence, the plug-in not asked.
    if (sourceEnd <= sourceStart) return true;
    const std::int64_t frames = sourceEnd - sourceStart;
    const int delivered = DeliverSource(sourceStart, frames, deliver);
    if (delivered <= 0) return false;
    const std::int64_t got = std::min<std::int64_t>(delivered, frames);
    const std::int64_t room = (got * kOutputSampleRate + _source->nSamplesPerSec - 1) / _source->nSamplesPerSec + 16;
    if (room * kOutputBlockAlign > INT32_MAX) return false;
    _made.resize(static_cast<std::size_t>(room * kOutputBlockAlign));
    const std::int64_t made = ConvertDelivered(got, _made.data(), room);
    if (made < 0) return false;
    // What the stream made of the piece; the rest stays silence.
    const std::int64_t skip = index * pieceOutput - outputStart;
    const std::int64_t count = std::clamp<std::int64_t>(made - skip, 0, pieceOutput);
    if (count > 0) {
        std::memcpy(_piece.samples.data(), _made.data() + skip * kOutputBlockAlign,
                    static_cast<std::size_t>(count * kOutputBlockAlign));
    }
    return true;
}

int AudioConversion::DeliverSource(std::int64_t start, std::int64_t frames, const Deliver& deliver) {
    const std::int64_t sourceBytes = frames * _source->nBlockAlign;
    const std::int64_t pcm16Bytes = _sampleFormat ? frames * _pcm16Format.nBlockAlign : 0;
    if (start > INT32_MAX || frames > INT32_MAX || sourceBytes > INT32_MAX || pcm16Bytes > INT32_MAX) return -1;
    Grow(_sourceBuffer, static_cast<std::int32_t>(sourceBytes));
    if (_sampleFormat) Grow(_pcm16Buffer, static_cast<std::int32_t>(pcm16Bytes));
    return deliver(static_cast<std::int32_t>(start), static_cast<std::int32_t>(frames), _sourceBuffer->data());
}

std::int64_t AudioConversion::ConvertDelivered(std::int64_t frames, std::uint8_t* output, std::int64_t room) {
    std::uint8_t* source = _sourceBuffer->data();
    std::int64_t sourceBytes = frames * _source->nBlockAlign;
    if (_sampleFormat) {
        // A format the converter refuses: 16-bit PCM of the source rate first.
        if (!kernels::SamplesToPcm16(*_sourceBuffer, *_sampleFormat, *_pcm16Buffer, static_cast<std::size_t>(frames))) {
            return -1;
        }
        source = _pcm16Buffer->data();
        sourceBytes = frames * _pcm16Format.nBlockAlign;
    }
    std::int64_t made = 0;
    // The first conversion starts the converter anew; the source is a run
    // of its own.
    for (bool fresh = true; sourceBytes > 0 && made < room; fresh = false) {
        platform::AudioStream::Converted converted;
        if (!_stream.Convert(source, static_cast<std::uint32_t>(sourceBytes), output + made * kOutputBlockAlign,
                             static_cast<std::uint32_t>((room - made) * kOutputBlockAlign), fresh, converted)) {
            return -1;
        }
        // Whole samples only; a converter that took nothing would take
        // nothing again.
        made += converted.produced / kOutputBlockAlign;
        if (converted.sourceUsed == 0) break;
        source += converted.sourceUsed;
        sourceBytes -= converted.sourceUsed;
    }
    return made;
}

}  // namespace kestrom::aviutl::plugins::input
