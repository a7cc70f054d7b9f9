#pragma once

// The header part of an AVI file: the 'hdrl' list with the main header, one
// stream list per stream and room for the OpenDML extensions. Each stream
// list ends with room for an 'indx' super index and the header list with
// room for LIST 'odml': JUNK chunks while the file is AVI 1.0, filled in
// when it has become an OpenDML file.

#include <cstdint>
#include <vector>

#include "avi_format.hpp"

namespace kestrom::examples::avi_output {

// What only the end of writing knows; zero while the file is being written.
struct AviTotals {
    std::uint32_t videoFrames = 0;
    std::uint32_t audioSamples = 0;  // sample frames, all channels together
    std::uint32_t largestAudioChunk = 0;
    std::uint32_t firstPartVideoFrames = 0;  // the main header counts the first RIFF part only
};

// Standard indexes one super index can name: one per RIFF part, so a file
// holds at most this many parts (256 GiB of 1 GiB parts).
inline constexpr std::uint32_t kMaxSuperIndexEntries = 256;

// One entry of a super index: a standard index chunk and what it covers.
struct SuperIndexEntry {
    std::uint64_t position = 0;  // of the 'ix##' chunk header
    std::uint32_t size = 0;      // the whole chunk, header included
    std::uint32_t duration = 0;  // frames, or audio sample frames
};

// The OpenDML parts of the headers, once the file has them.
struct OpenDmlHeaders {
    std::vector<SuperIndexEntry> video;
    std::vector<SuperIndexEntry> audio;
};

// The whole 'LIST' 'hdrl' chunk, its own header included. Its length depends
// only on which streams exist, never on the totals or the indexes, so the
// finished file can rewrite it in place. Without `openDml` the reserved room
// is JUNK.
std::vector<std::uint8_t> BuildHeaderList(const AviStreams& streams, const AviTotals& totals,
                                          const OpenDmlHeaders* openDml = nullptr);

// Chunk ids in the 'movi' list: the stream's number as two digits, then
// "db" for uncompressed DIB frames, "dc" for frames in a FOURCC format,
// "wb" for audio. Video is stream 0; audio is stream 1 beside video and
// stream 0 alone.
std::uint32_t VideoChunkId(const AviStreams& streams);
std::uint32_t AudioChunkId(const AviStreams& streams);

}  // namespace kestrom::examples::avi_output
