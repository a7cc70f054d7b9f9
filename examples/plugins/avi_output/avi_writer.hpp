#pragma once

// Writes an uncompressed AVI file through a ByteSink. It starts as AVI 1.0:
//
//   RIFF 'AVI '
//     LIST 'hdrl'  (avih, one 'strl' per stream: strh + strf + room for an
//                   OpenDML super index, then room for LIST 'odml')
//     LIST 'movi'  (video and audio chunks in the order they were added)
//     idx1         (one entry per chunk, key-frame flags for video)
//
// and stays so while it fits the AVI 1.0 size. A chunk that would take the
// first RIFF part past it turns the file into an OpenDML (AVI 2.0) file: the
// first part is closed with an 'ix##' standard index per stream at the end
// of its 'movi' and its idx1 after it, and the chunks go on in
// RIFF 'AVIX' parts of the same size, each with one 'movi' list ending with
// its own standard indexes. Finish() then fills the reserved room with the
// 'indx' super indexes (one entry per part) and LIST 'odml' 'dmlh' with the
// whole file's frame count, so that AVI 1.0 readers still read the first
// part and OpenDML readers all of it.
//
// Sizes, frame and sample counts are filled in by Finish(). Chunks of odd
// length get one pad byte, which their size does not count.

#include <cstdint>
#include <span>
#include <vector>

#include "avi_format.hpp"
#include "avi_headers.hpp"
#include "byte_sink.hpp"

namespace kestrom::examples::avi_output {

enum class AviStatus {
    Ok,
    InvalidFormat,     // the streams cannot be written (see StreamsAreValid)
    WrongState,        // called before Start, after Finish, or Start twice
    NoSuchStream,      // video added to an audio-only file, or the reverse
    WrongSize,         // not one whole frame, or not whole sample frames
    TooLarge,          // a chunk no RIFF part can hold, or every part is used; nothing written
    SinkFailed,        // the sink refused bytes; the file is unusable
};

const char* Describe(AviStatus status);

class AviWriter {
public:
    // `partSize` is the size no RIFF part (index included) may pass; a value
    // above the AVI 1.0 limit is lowered to it. Smaller values serve tests.
    AviWriter(ByteSink& sink, AviStreams streams, std::uint64_t partSize = kAvi1MaxFileSize);
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Writes the headers and opens the 'movi' list.
    AviStatus Start();

    // One whole frame in the stream's pixel format.
    AviStatus AddVideoFrame(std::span<const std::uint8_t> frame, bool keyFrame);

    // Whole sample frames; an empty span writes nothing.
    AviStatus AddAudio(std::span<const std::uint8_t> samples);

    // Writes the indexes and fills in the sizes and counts. A refusal with
    // TooLarge leaves the writer able to finish the frames that fitted.
    AviStatus Finish();

    std::uint32_t VideoFramesWritten() const { return _totals.videoFrames; }
    std::uint32_t AudioSamplesWritten() const { return _totals.audioSamples; }
    std::uint64_t BytesWritten() const { return _position; }
    // RIFF parts so far: 1 while the file is AVI 1.0.
    std::size_t RiffParts() const { return _partIndex + 1; }

private:
    struct Idx1Entry {
        std::uint32_t chunkId;
        std::uint32_t flags;
        std::uint32_t offset;  // of the chunk header, from the 'movi' list type
        std::uint32_t size;    // of the data, pad byte not counted
    };

    // One stream's chunks in the current part, for its standard index.
    struct PartIndex {
        std::vector<std::uint32_t> offsets;  // of the data, from the part's 'movi' list type
        std::vector<std::uint32_t> sizes;    // with the delta-frame bit
        std::uint32_t duration = 0;
        std::vector<SuperIndexEntry> super;  // every closed part's standard index
    };

    enum class State { NotStarted, Writing, Finished, Failed };

    AviStatus AddChunk(std::uint32_t chunkId, std::span<const std::uint8_t> data, bool keyFrame, bool isVideo,
                       std::uint32_t duration);
    std::uint64_t ClosingBytes(std::size_t newVideo, std::size_t newAudio) const;
    bool ChunkFitsPart(std::uint64_t chunkBytes, bool isVideo) const;
    bool CloseMovi(bool withStandardIndexes);
    bool WriteStandardIndex(std::uint32_t chunkId, PartIndex& index);
    bool OpenExtensionPart();
    bool Append(std::span<const std::uint8_t> bytes);
    AviStatus Fail();

    ByteSink& _sink;
    AviStreams _streams;
    std::uint64_t _partSize;
    State _state = State::NotStarted;
    std::uint64_t _position = 0;
    std::uint64_t _partStart = 0;   // offset of the current part's 'RIFF'
    std::uint64_t _moviListAt = 0;  // offset of the current part's 'LIST' header of 'movi'
    std::size_t _partIndex = 0;
    bool _partHasChunks = false;
    AviTotals _totals;
    std::vector<Idx1Entry> _idx1;  // the first part's chunks
    PartIndex _videoIndex;
    PartIndex _audioIndex;
};

}  // namespace kestrom::examples::avi_output
