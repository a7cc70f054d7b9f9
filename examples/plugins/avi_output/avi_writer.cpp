#include "avi_writer.hpp"

#include <algorithm>
#include <array>

#include "little_endian.hpp"

namespace kestrom::examples::avi_output {

namespace {

constexpr std::uint32_t kAviifKeyFrame = 0x10;
constexpr std::uint64_t kChunkHeaderBytes = 8;
constexpr std::uint64_t kIndexEntryBytes = 16;

constexpr std::uint64_t Padded(std::uint64_t size) { return size + (size & 1); }

std::array<std::uint8_t, 8> ChunkHeader(std::uint32_t tag, std::uint32_t size) {
    std::array<std::uint8_t, 8> header{};
    PutU32At(header.data(), tag);
    PutU32At(header.data() + 4, size);
    return header;
}

}  // namespace

const char* Describe(AviStatus status) {
    switch (status) {
        case AviStatus::Ok: return "ok";
        case AviStatus::InvalidFormat: return "the streams cannot be written as an uncompressed AVI";
        case AviStatus::WrongState: return "the AVI writer was used out of order";
        case AviStatus::NoSuchStream: return "the AVI file has no stream of that kind";
        case AviStatus::WrongSize: return "the data is not a whole video frame or whole audio samples";
        case AviStatus::TooLarge: return "the AVI file would exceed the 1 GiB limit of AVI 1.0";
        case AviStatus::SinkFailed: return "the AVI file could not be written";
    }
    return "unknown AVI writer status";
}

AviWriter::AviWriter(ByteSink& sink, AviStreams streams, std::uint64_t maxFileSize)
    : _sink(sink), _streams(streams), _maxFileSize(std::min(maxFileSize, kAvi1MaxFileSize)) {}

bool AviWriter::Append(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    if (!_sink.Append(bytes)) return false;
    _position += bytes.size();
    return true;
}

AviStatus AviWriter::Fail() {
    _state = State::Failed;
    return AviStatus::SinkFailed;
}

AviStatus AviWriter::Start() {
    if (_state == State::Failed) return AviStatus::SinkFailed;
    if (_state != State::NotStarted) return AviStatus::WrongState;
    if (!StreamsAreValid(_streams)) return AviStatus::InvalidFormat;

    const std::vector<std::uint8_t> headers = BuildHeaderList(_streams, _totals);
    // The smallest finished file: RIFF header, headers, empty 'movi', empty index.
    const std::uint64_t emptyFile = 12 + headers.size() + 12 + kChunkHeaderBytes;
    if (emptyFile > _maxFileSize) return AviStatus::TooLarge;

    std::array<std::uint8_t, 12> riff{};
    PutU32At(riff.data(), FourCC("RIFF"));
    PutU32At(riff.data() + 8, FourCC("AVI "));
    std::array<std::uint8_t, 12> movi{};
    PutU32At(movi.data(), FourCC("LIST"));
    PutU32At(movi.data() + 8, FourCC("movi"));
    if (!Append(riff) || !Append(headers)) return Fail();
    _moviListAt = _position;
    if (!Append(movi)) return Fail();
    _state = State::Writing;
    return AviStatus::Ok;
}

AviStatus AviWriter::AddVideoFrame(std::span<const std::uint8_t> frame, bool keyFrame) {
    if (_state == State::Failed) return AviStatus::SinkFailed;
    if (_state != State::Writing) return AviStatus::WrongState;
    if (!_streams.video) return AviStatus::NoSuchStream;
    if (frame.size() != VideoFrameBytes(*_streams.video)) return AviStatus::WrongSize;
    const AviStatus status = AddChunk(VideoChunkId(_streams), frame, keyFrame ? kAviifKeyFrame : 0);
    if (status == AviStatus::Ok) ++_totals.videoFrames;
    return status;
}

AviStatus AviWriter::AddAudio(std::span<const std::uint8_t> samples) {
    if (_state == State::Failed) return AviStatus::SinkFailed;
    if (_state != State::Writing) return AviStatus::WrongState;
    if (!_streams.audio) return AviStatus::NoSuchStream;
    const std::uint32_t blockAlign = AudioBlockAlign(*_streams.audio);
    if (samples.size() % blockAlign != 0) return AviStatus::WrongSize;
    if (samples.empty()) return AviStatus::Ok;
    // Every PCM chunk can start playback on its own.
    const AviStatus status = AddChunk(AudioChunkId(_streams), samples, kAviifKeyFrame);
    if (status == AviStatus::Ok) {
        _totals.audioSamples += static_cast<std::uint32_t>(samples.size() / blockAlign);
        _totals.largestAudioChunk = std::max(_totals.largestAudioChunk, static_cast<std::uint32_t>(samples.size()));
    }
    return status;
}

AviStatus AviWriter::AddChunk(std::uint32_t chunkId, std::span<const std::uint8_t> data, std::uint32_t flags) {
    // Room is checked for the finished file, with this chunk's index entry
    // and the index header, so that Finish always fits. 64-bit arithmetic:
    // a span may be larger than anything a 32-bit size field holds.
    const std::uint64_t finishedSize = _position + kChunkHeaderBytes + Padded(data.size()) + kChunkHeaderBytes +
                                       kIndexEntryBytes * (_index.size() + 1);
    if (data.size() > _maxFileSize || finishedSize > _maxFileSize) return AviStatus::TooLarge;

    const auto size = static_cast<std::uint32_t>(data.size());
    const auto offset = static_cast<std::uint32_t>(_position - (_moviListAt + 8));
    static constexpr std::uint8_t kPad[1] = {0};
    if (!Append(ChunkHeader(chunkId, size)) || !Append(data)) return Fail();
    if ((size & 1) != 0 && !Append(kPad)) return Fail();
    _index.push_back(IndexEntry{chunkId, flags, offset, size});
    return AviStatus::Ok;
}

AviStatus AviWriter::Finish() {
    if (_state == State::Failed) return AviStatus::SinkFailed;
    if (_state != State::Writing) return AviStatus::WrongState;

    const std::uint64_t moviEnd = _position;
    std::vector<std::uint8_t> index;
    index.reserve(kChunkHeaderBytes + kIndexEntryBytes * _index.size());
    PutU32(index, FourCC("idx1"));
    PutU32(index, static_cast<std::uint32_t>(kIndexEntryBytes * _index.size()));
    for (const IndexEntry& entry : _index) {
        PutU32(index, entry.chunkId);
        PutU32(index, entry.flags);
        PutU32(index, entry.offset);
        PutU32(index, entry.size);
    }
    if (!Append(index)) return Fail();

    std::array<std::uint8_t, 4> size{};
    PutU32At(size.data(), static_cast<std::uint32_t>(_position - 8));
    if (!_sink.Overwrite(4, size)) return Fail();
    if (!_sink.Overwrite(12, BuildHeaderList(_streams, _totals))) return Fail();
    PutU32At(size.data(), static_cast<std::uint32_t>(moviEnd - _moviListAt - 8));
    if (!_sink.Overwrite(_moviListAt + 4, size)) return Fail();
    _state = State::Finished;
    return AviStatus::Ok;
}

}  // namespace kestrom::examples::avi_output
