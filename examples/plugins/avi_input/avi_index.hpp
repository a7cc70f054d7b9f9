#pragma once

// Reads 'idx1' into the frame list of the video stream and the chunk list
// of the audio stream. Index offsets are relative to the 'movi' list in most
// files and absolute in some; which one a file uses is found by looking for
// the first entry's chunk id at both places, as players do.

#include <cstdint>

#include "avi_error.hpp"
#include "avi_streams.hpp"
#include "byte_source.hpp"
#include "movi_lists.hpp"
#include "riff.hpp"

namespace kestrom::examples::avi {

inline constexpr std::uint32_t kIndexEntryBytes = 16;

// `video` and `audio` may be null. Every entry of theirs must lie inside the
// movi list (the one of the first RIFF part: idx1 covers that part only).
AviError ReadAviIndex(ByteSource& source, const ChunkHeader& idx1, const MoviList& movi, AviVideoStream* video,
                      AviAudioStream* audio);

}  // namespace kestrom::examples::avi
