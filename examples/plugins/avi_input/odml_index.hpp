#pragma once

// Reads a stream's OpenDML index: the 'indx' super index in its 'strl',
// which names one 'ix##' standard index per RIFF part, each listing that
// part's chunks of the stream with 64-bit base offsets. Field indexes (two
// fields per video chunk) are read as frame indexes: the host gets the whole
// chunk. An 'indx' that is itself a standard index is read as one.
//
// Refused: an index whose counts run past its chunk, an 'ix##' chunk named
// twice or overlapping another (a loop), one outside the file, an entry
// whose chunk lies outside every 'movi' list, and a standard index whose
// first entry does not point at a chunk of its own id. Limits, so that a
// small file cannot claim work out of proportion: a super index names at
// most kMaxStandardIndexes standard indexes, and each lists at most
// kMaxStandardIndexEntries chunks (far past the chunks of a 1 GiB part).

#include <cstdint>

#include "avi_error.hpp"
#include "avi_streams.hpp"
#include "byte_source.hpp"
#include "movi_lists.hpp"

namespace kestrom::examples::avi {

inline constexpr std::uint32_t kMaxStandardIndexes = 65536;
inline constexpr std::uint32_t kMaxStandardIndexEntries = 1u << 22;

// Exactly one of `video` and `audio` is non-null: the stream whose
// superIndex is read.
AviError ReadOpenDmlIndex(ByteSource& source, const MoviLists& movi, AviVideoStream* video, AviAudioStream* audio);

}  // namespace kestrom::examples::avi
