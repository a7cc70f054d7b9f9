#pragma once

// What the reader keeps of an AVI file: the first video and the first audio
// stream, each with its header, its format block and where its chunks lie.

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrom::examples::avi {

// The fields of 'strh' the reader uses (AVISTREAMHEADER up to dwSampleSize).
struct AviStreamHeader {
    std::uint32_t fccType = 0;
    std::uint32_t fccHandler = 0;
    std::uint32_t flags = 0;
    std::uint32_t initialFrames = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint32_t suggestedBufferSize = 0;
    std::uint32_t sampleSize = 0;
};

// A chunk's data bytes in the file.
struct ChunkSpan {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    bool keyFrame = true;  // as the index says; audio chunks are all key chunks
};

// Where an OpenDML 'indx' chunk's data lies (in the stream's 'strl').
struct SuperIndexSpan {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

struct AviVideoStream {
    unsigned number = 0;               // the two digits of its chunk ids
    AviStreamHeader header;
    std::vector<std::uint8_t> format;  // 'strf': BITMAPINFOHEADER, palette or codec data may follow
    std::optional<SuperIndexSpan> superIndex;
    // One entry per frame. An empty ("drop") chunk repeats the picture before
    // it, so its entry is the nearest earlier non-empty chunk; an entry of
    // size 0 means no picture has come yet.
    std::vector<ChunkSpan> frames;
};

struct AviAudioStream {
    unsigned number = 0;
    AviStreamHeader header;
    std::vector<std::uint8_t> format;  // 'strf': WAVEFORMATEX (or the 16-byte PCM form)
    std::optional<SuperIndexSpan> superIndex;
    std::vector<ChunkSpan> chunks;     // non-empty chunks in stream order
    std::vector<std::uint64_t> chunkStarts;  // stream byte position of each chunk
    std::uint64_t totalBytes = 0;
};

// Every index form (idx1, OpenDML, a scan of 'movi') hands its chunks over
// through these two, in stream order.
inline void AppendVideoChunk(AviVideoStream& video, const ChunkSpan& chunk) {
    if (chunk.size > 0) {
        video.frames.push_back(chunk);
    } else {
        // A drop frame: the picture before it, with that picture's key flag.
        video.frames.push_back(video.frames.empty() ? ChunkSpan{} : video.frames.back());
    }
}

inline void AppendAudioChunk(AviAudioStream& audio, const ChunkSpan& chunk) {
    if (chunk.size == 0) return;
    audio.chunks.push_back(ChunkSpan{chunk.offset, chunk.size, true});
    audio.chunkStarts.push_back(audio.totalBytes);
    audio.totalBytes += chunk.size;
}

struct FrameRate {
    std::int32_t base = 0;   // frames per second = base / scale
    std::int32_t scale = 0;
};

}  // namespace kestrom::examples::avi
