#pragma once

// The header part of an AVI 1.0 file: the 'hdrl' list with the main header
// and one stream list per stream.

#include <cstdint>
#include <vector>

#include "avi_format.hpp"

namespace kestrom::examples::avi_output {

// What only the end of writing knows; zero while the file is being written.
struct AviTotals {
    std::uint32_t videoFrames = 0;
    std::uint32_t audioSamples = 0;  // sample frames, all channels together
    std::uint32_t largestAudioChunk = 0;
};

// The whole 'LIST' 'hdrl' chunk, its own header included. Its length depends
// only on which streams exist, never on the totals, so the finished file can
// rewrite it in place.
std::vector<std::uint8_t> BuildHeaderList(const AviStreams& streams, const AviTotals& totals);

// Chunk ids in the 'movi' list: the stream's number as two digits, then
// "db" for uncompressed DIB frames, "dc" for frames in a FOURCC format,
// "wb" for audio. Video is stream 0; audio is stream 1 beside video and
// stream 0 alone.
std::uint32_t VideoChunkId(const AviStreams& streams);
std::uint32_t AudioChunkId(const AviStreams& streams);

}  // namespace kestrom::examples::avi_output
