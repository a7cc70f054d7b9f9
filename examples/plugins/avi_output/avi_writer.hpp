#pragma once

// Writes an uncompressed AVI 1.0 file through a ByteSink:
//
//   RIFF 'AVI '
//     LIST 'hdrl'  (avih, then one 'strl' per stream: strh + strf)
//     LIST 'movi'  (video and audio chunks in the order they were added)
//     idx1         (one entry per chunk, key-frame flags for video)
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
    TooLarge,          // would take the file past its size limit; nothing written
    SinkFailed,        // the sink refused bytes; the file is unusable
};

const char* Describe(AviStatus status);

class AviWriter {
public:
    // `maxFileSize` is the size the finished file (index included) must not
    // pass; a value above the AVI 1.0 limit is lowered to it.
    AviWriter(ByteSink& sink, AviStreams streams, std::uint64_t maxFileSize = kAvi1MaxFileSize);
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Writes the headers and opens the 'movi' list.
    AviStatus Start();

    // One whole frame in the stream's pixel format.
    AviStatus AddVideoFrame(std::span<const std::uint8_t> frame, bool keyFrame);

    // Whole sample frames; an empty span writes nothing.
    AviStatus AddAudio(std::span<const std::uint8_t> samples);

    // Writes the index and fills in the sizes and counts. A refusal with
    // TooLarge leaves the writer able to finish the frames that fitted.
    AviStatus Finish();

    std::uint32_t VideoFramesWritten() const { return _totals.videoFrames; }
    std::uint32_t AudioSamplesWritten() const { return _totals.audioSamples; }
    std::uint64_t BytesWritten() const { return _position; }

private:
    struct IndexEntry {
        std::uint32_t chunkId;
        std::uint32_t flags;
        std::uint32_t offset;  // of the chunk header, from the 'movi' list type
        std::uint32_t size;    // of the data, pad byte not counted
    };

    enum class State { NotStarted, Writing, Finished, Failed };

    AviStatus AddChunk(std::uint32_t chunkId, std::span<const std::uint8_t> data, std::uint32_t flags);
    bool Append(std::span<const std::uint8_t> bytes);
    AviStatus Fail();

    ByteSink& _sink;
    AviStreams _streams;
    std::uint64_t _maxFileSize;
    State _state = State::NotStarted;
    std::uint64_t _position = 0;
    std::uint64_t _moviListAt = 0;  // offset of the 'LIST' header of 'movi'
    AviTotals _totals;
    std::vector<IndexEntry> _index;
};

}  // namespace kestrom::examples::avi_output
