/*
 * Turns frames and samples into a RIFF file in one forward pass, then goes back to patch what was
 * unknown on the way. Start lays down provisional headers, the two Add methods check their input
 * and meet in AddChunk, and Finish closes the open part and rewrites the header list. Before
 * writing, AddChunk asks whether the chunk and the index entries it costs still fit the part; if
 * not, it closes that part and opens another. The steps share _position, _partStart and
 * _moviListAt, all offsets from the start of the file. A sink failure is final: later calls return
 * SinkFailed.
 */
#include "avi_writer.hpp"

#include <algorithm>
#include <array>

#include "little_endian.hpp"

namespace kestrom::examples::avi_output {

namespace {

constexpr std::uint32_t kAviifKeyFrame = 0x10;
// Shares a 32-bit field with the chunk size, which keeps the lower 31 bits.
constexpr std::uint32_t kDeltaFrame = 0x80000000u;  // standard index entries: not a key frame
constexpr std::uint8_t kIndexOfChunks = 0x01;
constexpr std::uint64_t kChunkHeaderBytes = 8;
constexpr std::uint64_t kListHeaderBytes = 12;
constexpr std::uint64_t kIdx1EntryBytes = 16;
constexpr std::uint64_t kStandardIndexHeaderBytes = 24;
constexpr std::uint64_t kStandardEntryBytes = 8;

// RIFF chunks start on even offsets: a size of 5 takes 6 bytes, a size of 6 stays 6.
constexpr std::uint64_t Padded(std::uint64_t size) { return size + (size & 1); }

std::array<std::uint8_t, 8> ChunkHeader(std::uint32_t tag, std::uint32_t size) {
    std::array<std::uint8_t, 8> header{};
    PutU32At(header.data(), tag);
    PutU32At(header.data() + 4, size);
    return header;
}

// Bytes 4 to 7, the list's size, stay zero here; CloseMovi patches them once the list's end is
// known.
std::array<std::uint8_t, 12> ListHeader(std::uint32_t tag, std::uint32_t type) {
    std::array<std::uint8_t, 12> header{};
    PutU32At(header.data(), tag);
    PutU32At(header.data() + 8, type);
    return header;
}

// No entries cost nothing because WriteStandardIndex then writes no chunk at all. One entry costs
// 8 + 24 + 8 = 40 bytes.
std::uint64_t StandardIndexBytes(std::size_t entries) {
    return entries == 0 ? 0 : kChunkHeaderBytes + kStandardIndexHeaderBytes + kStandardEntryBytes * entries;
}

// "ix" and the stream's two digits, taken from one of its data chunk ids.
std::uint32_t StandardIndexId(std::uint32_t dataChunkId) {
    // The id's first two characters sit in its low 16 bits, so shifting them up makes them the
    // last two: "01wb" gives "ix01".
    return (FourCC("ix00") & 0xFFFFu) | (dataChunkId & 0xFFFFu) << 16;
}

}  // namespace

const char* Describe(AviStatus status) {
    switch (status) {
        case AviStatus::Ok: return "ok";
        case AviStatus::InvalidFormat: return "the streams cannot be written as an uncompressed AVI";
        case AviStatus::WrongState: return "the AVI writer was used out of order";
        case AviStatus::NoSuchStream: return "the AVI file has no stream of that kind";
        case AviStatus::WrongSize: return "the data is not a whole video frame or whole audio samples";
        case AviStatus::TooLarge: return "the AVI file would exceed the largest size an OpenDML index can describe";
        case AviStatus::SinkFailed: return "the AVI file could not be written";
    }
    // Reached only by a value that matches none of the enumerators.
    return "unknown AVI writer status";
}

AviWriter::AviWriter(ByteSink& sink, AviStreams streams, std::uint64_t partSize)
    : _sink(sink), _streams(streams), _partSize(std::min(partSize, kAvi1MaxFileSize)) {}

// Every appended byte has to pass through here, since _position is taken as the file's length when
// offsets and sizes are worked out. It moves only after the sink has accepted the bytes.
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

    // The totals are still zero. Finish writes its own list over this one in place, so both must
    // have the same length or the 'movi' list behind them would be damaged.
    const std::vector<std::uint8_t> headers = BuildHeaderList(_streams, _totals);
    // The smallest finished file: RIFF header, headers, empty 'movi', empty index.
    const std::uint64_t emptyFile = kListHeaderBytes + headers.size() + kListHeaderBytes + kChunkHeaderBytes;
    // Checked before the first byte goes out, so a refusal leaves the sink untouched and the state
    // NotStarted.
    if (emptyFile > _partSize) return AviStatus::TooLarge;

    if (!Append(ListHeader(FourCC("RIFF"), FourCC("AVI "))) || !Append(headers)) return Fail();
    _moviListAt = _position;
    if (!Append(ListHeader(FourCC("LIST"), FourCC("movi")))) return Fail();
    _state = State::Writing;
    return AviStatus::Ok;
}

AviStatus AviWriter::AddVideoFrame(std::span<const std::uint8_t> frame, bool keyFrame) {
    if (_state == State::Failed) return AviStatus::SinkFailed;
    if (_state != State::Writing) return AviStatus::WrongState;
    if (!_streams.video) return AviStatus::NoSuchStream;
    if (frame.size() != VideoFrameBytes(*_streams.video)) return AviStatus::WrongSize;
    // The last argument is the chunk's duration in stream units: 1 for a frame, the number of
    // sample frames for audio.
    const AviStatus status = AddChunk(VideoChunkId(_streams), frame, keyFrame, true, 1);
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
    // Capped before narrowing, so that a huge span cannot wrap round to a small count. With a
    // block of 4 bytes, 4096 bytes count as 1024.
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(samples.size() / blockAlign, 0xFFFFFFFFu));
    // Every PCM chunk can start playback on its own.
    const AviStatus status = AddChunk(AudioChunkId(_streams), samples, true, false, count);
    if (status == AviStatus::Ok) {
        _totals.audioSamples += count;
        _totals.largestAudioChunk = std::max(_totals.largestAudioChunk, static_cast<std::uint32_t>(samples.size()));
    }
    return status;
}

// What closing the current part appends after its last chunk, with
// `newVideo` and `newAudio` more chunks: the standard indexes (the first
// part keeps room for them too, in case the file goes on past it) and, in
// the first part, idx1.
std::uint64_t AviWriter::ClosingBytes(std::size_t newVideo, std::size_t newAudio) const {
    // Example for the first part with 10 video chunks, no audio and one more frame coming: the
    // standard index takes 8 + 24 + 8 * 11 = 120 bytes and idx1 takes 8 + 16 * 11 = 184, together
    // 304.
    std::uint64_t bytes = StandardIndexBytes(_videoIndex.offsets.size() + newVideo) +
                          StandardIndexBytes(_audioIndex.offsets.size() + newAudio);
    if (_partIndex == 0) bytes += kChunkHeaderBytes + kIdx1EntryBytes * (_idx1.size() + newVideo + newAudio);
    return bytes;
}

bool AviWriter::ChunkFitsPart(std::uint64_t chunkBytes, bool isVideo) const {
    // The limit applies to each part, not to the file, so the part's start is subtracted from the
    // projected end.
    const std::uint64_t end = _position + chunkBytes + ClosingBytes(isVideo ? 1 : 0, isVideo ? 0 : 1);
    return end - _partStart <= _partSize;
}

AviStatus AviWriter::AddChunk(std::uint32_t chunkId, std::span<const std::uint8_t> data, bool keyFrame, bool isVideo,
                              std::uint32_t duration) {
    // 64-bit arithmetic: a span may be larger than anything a 32-bit size
    // field holds.
    if (data.size() > _partSize) return AviStatus::TooLarge;
    const std::uint64_t chunkBytes = kChunkHeaderBytes + Padded(data.size());
    if (!ChunkFitsPart(chunkBytes, isVideo)) {
        // A new 'AVIX' part, unless even an empty one could not hold the
        // chunk or the super index has no entry left for it.
        const std::uint64_t emptyPart =
            2 * kListHeaderBytes + chunkBytes + StandardIndexBytes(1);
        // Nothing has been recorded or written yet, so after this refusal Finish can still close
        // the file. _partIndex counts from 0, which makes _partIndex + 1 the index the new part
        // would get.
        if (!_partHasChunks || emptyPart > _partSize || _partIndex + 1 >= kMaxSuperIndexEntries) {
            return AviStatus::TooLarge;
        }
        // AddVideoFrame counts a frame only after this method succeeds, so the frame that opens
        // the second part is left out: if the 101st frame does not fit, the first part is noted
        // with 100.
        if (_partIndex == 0) _totals.firstPartVideoFrames = _totals.videoFrames;
        if (!CloseMovi(true) || !OpenExtensionPart()) return Fail();
    }

    const auto size = static_cast<std::uint32_t>(data.size());
    // Taken only now because opening a part moves _moviListAt. Index offsets count from the 'movi'
    // type, 8 bytes into the list header.
    const std::uint64_t moviType = _moviListAt + 8;
    if (_partIndex == 0) {
        // The first chunk of a part lies right behind the 12-byte list header, so its offset here
        // is 12 - 8 = 4.
        _idx1.push_back(Idx1Entry{chunkId, keyFrame ? kAviifKeyFrame : 0u,
                                  static_cast<std::uint32_t>(_position - moviType), size});
    }
    PartIndex& index = isVideo ? _videoIndex : _audioIndex;
    // Unlike idx1, this offset points past the chunk header: 12 for a part's first chunk.
    index.offsets.push_back(static_cast<std::uint32_t>(_position + kChunkHeaderBytes - moviType));
    index.sizes.push_back(size | (keyFrame ? 0u : kDeltaFrame));
    index.duration += duration;

    static constexpr std::uint8_t kPad[1] = {0};
    // The index entries already exist at this point. Should a write fail, the Failed state keeps
    // Finish from ever writing an index that names the lost chunk.
    if (!Append(ChunkHeader(chunkId, size)) || !Append(data)) return Fail();
    if ((size & 1) != 0 && !Append(kPad)) return Fail();
    _partHasChunks = true;
    return AviStatus::Ok;
}

bool AviWriter::WriteStandardIndex(std::uint32_t chunkId, PartIndex& index) {
    if (index.offsets.empty()) return true;
    // Noted before the append, so that the super index entry points at the header of this index
    // chunk.
    const std::uint64_t position = _position;
    std::vector<std::uint8_t> chunk;
    chunk.reserve(static_cast<std::size_t>(StandardIndexBytes(index.offsets.size())));
    PutU32(chunk, StandardIndexId(chunkId));
    // The chunk's own 8-byte header is not counted: 3 entries give 24 + 24 = 48, while the whole
    // chunk takes 56 bytes.
    PutU32(chunk, static_cast<std::uint32_t>(kStandardIndexHeaderBytes + kStandardEntryBytes * index.offsets.size()));
    PutU16(chunk, 2);  // wLongsPerEntry
    chunk.push_back(0);  // bIndexSubType: frames, not fields
    chunk.push_back(kIndexOfChunks);
    PutU32(chunk, static_cast<std::uint32_t>(index.offsets.size()));
    PutU32(chunk, chunkId);
    const std::uint64_t base = _moviListAt + 8;  // qwBaseOffset: the 'movi' list type
    PutU32(chunk, static_cast<std::uint32_t>(base));
    PutU32(chunk, static_cast<std::uint32_t>(base >> 32));
    PutU32(chunk, 0);  // dwReserved3
    for (std::size_t i = 0; i < index.offsets.size(); ++i) {
        PutU32(chunk, index.offsets[i]);
        PutU32(chunk, index.sizes[i]);
    }
    if (!Append(chunk)) return false;
    // The super index takes the size with the chunk header included, unlike the size field inside
    // the chunk. This list grows over the whole file; the vectors cleared below start afresh for
    // the next part.
    index.super.push_back(SuperIndexEntry{position, static_cast<std::uint32_t>(chunk.size()), index.duration});
    index.offsets.clear();
    index.sizes.clear();
    index.duration = 0;
    return true;
}

// Ends the current part: its standard indexes (OpenDML files only) at the
// end of its 'movi', idx1 after the first part's, and the part's sizes.
bool AviWriter::CloseMovi(bool withStandardIndexes) {
    if (withStandardIndexes) {
        if (_streams.video && !WriteStandardIndex(VideoChunkId(_streams), _videoIndex)) return false;
        if (_streams.audio && !WriteStandardIndex(AudioChunkId(_streams), _audioIndex)) return false;
    }
    std::array<std::uint8_t, 4> size{};
    // The indexes above are already appended and so count as part of 'movi'. The tag and the size
    // field do not count: a list without chunks spans 12 bytes and stores 4.
    PutU32At(size.data(), static_cast<std::uint32_t>(_position - _moviListAt - 8));
    if (!_sink.Overwrite(_moviListAt + 4, size)) return false;

    if (_partIndex == 0) {
        std::vector<std::uint8_t> index;
        index.reserve(static_cast<std::size_t>(kChunkHeaderBytes + kIdx1EntryBytes * _idx1.size()));
        PutU32(index, FourCC("idx1"));
        PutU32(index, static_cast<std::uint32_t>(kIdx1EntryBytes * _idx1.size()));
        for (const Idx1Entry& entry : _idx1) {
            PutU32(index, entry.chunkId);
            PutU32(index, entry.flags);
            PutU32(index, entry.offset);
            PutU32(index, entry.size);
        }
        // Appended after the 'movi' size was fixed, which puts idx1 outside that list but inside
        // the RIFF size computed below.
        if (!Append(index)) return false;
        _idx1 = {};
    }
    PutU32At(size.data(), static_cast<std::uint32_t>(_position - _partStart - 8));
    return _sink.Overwrite(_partStart + 4, size);
}

bool AviWriter::OpenExtensionPart() {
    // Raised first: with a nonzero index, neither ClosingBytes nor CloseMovi deals with idx1 any
    // more.
    ++_partIndex;
    _partHasChunks = false;
    _partStart = _position;
    if (!Append(ListHeader(FourCC("RIFF"), FourCC("AVIX")))) return false;
    _moviListAt = _position;
    return Append(ListHeader(FourCC("LIST"), FourCC("movi")));
}

AviStatus AviWriter::Finish() {
    if (_state == State::Failed) return AviStatus::SinkFailed;
    if (_state != State::Writing) return AviStatus::WrongState;

    const bool openDml = _partIndex > 0;
    // A file of one part has all its frames in the first; otherwise AddChunk noted the number when
    // it closed that part.
    if (!openDml) _totals.firstPartVideoFrames = _totals.videoFrames;
    // Must come before the super indexes are collected, since closing adds the last part's entries
    // to them. A file of one part gets no standard indexes, though ClosingBytes kept room for
    // them.
    if (!CloseMovi(openDml)) return Fail();
    const OpenDmlHeaders indexes{_videoIndex.super, _audioIndex.super};
    // The header list starts right behind the 12-byte RIFF header. A null pointer asks for headers
    // without OpenDML indexes.
    if (!_sink.Overwrite(kListHeaderBytes, BuildHeaderList(_streams, _totals, openDml ? &indexes : nullptr))) {
        return Fail();
    }
    _state = State::Finished;
    return AviStatus::Ok;
}

}  // namespace kestrom::examples::avi_output
