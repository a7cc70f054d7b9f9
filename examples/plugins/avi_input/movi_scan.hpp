#pragma once

// Builds the chunk lists of a file that has no index to go by: one pass over
// every 'movi' list (the first RIFF part's and each 'AVIX' part's), entering
// 'rec ' lists, at open. Each step moves forward past a whole chunk that
// lies inside its list, so the pass ends within the file and never reads a
// chunk twice; a chunk running past its list refuses the file.
//
// A scan knows no key frames: the first frame is taken as one, the others
// as delta frames, so that a host decoding from a key frame starts at the
// beginning.

#include "avi_error.hpp"
#include "avi_streams.hpp"
#include "byte_source.hpp"
#include "movi_lists.hpp"

namespace kestrom::examples::avi {

// `video` and `audio` may be null; their chunk lists must be empty.
AviError ScanMoviLists(ByteSource& source, const MoviLists& movi, AviVideoStream* video, AviAudioStream* audio);

}  // namespace kestrom::examples::avi
