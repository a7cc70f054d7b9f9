#pragma once

// The 'movi' lists of a file: one in the RIFF 'AVI ' part and one in each
// OpenDML RIFF 'AVIX' part that follows it. Every chunk an index names must
// lie wholly inside one of them.

#include <cstdint>
#include <vector>

#include "riff.hpp"

namespace kestrom::examples::avi {

struct MoviList {
    std::uint64_t typePosition = 0;  // of the 'movi' FOURCC; idx1's relative offsets count from here
    std::uint64_t end = 0;           // end of the list's data

    std::uint64_t FirstChunk() const { return typePosition + 4; }

    // True when a chunk whose header is at `chunkPosition` with `size` data
    // bytes lies inside the list.
    bool HoldsChunk(std::uint64_t chunkPosition, std::uint64_t size) const {
        return chunkPosition >= FirstChunk() && chunkPosition <= end &&
               end - chunkPosition >= kChunkHeaderSize + size;
    }
};

// In file order; the lists never overlap, since each lies in its own RIFF part.
struct MoviLists {
    std::vector<MoviList> lists;

    // The list holding the chunk whose data starts at `dataOffset`, or null.
    const MoviList* Holding(std::uint64_t dataOffset, std::uint32_t size) const {
        if (dataOffset < kChunkHeaderSize) return nullptr;
        for (const MoviList& list : lists) {
            if (list.HoldsChunk(dataOffset - kChunkHeaderSize, size)) return &list;
        }
        return nullptr;
    }
};

}  // namespace kestrom::examples::avi
