#pragma once

// The 'movi' lists of a file: one in the RIFF 'AVI ' part and one in each
// OpenDML RIFF 'AVIX' part that follows it. Every chunk an index names must
// lie wholly inside one of them.

#include <algorithm>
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
    // Only the last list starting at or before the chunk can hold it: found
    // by halving, so that checking every entry of an index costs entries x
    // log(parts), not entries x parts.
    const MoviList* Holding(std::uint64_t dataOffset, std::uint32_t size) const {
        if (dataOffset < kChunkHeaderSize) return nullptr;
        const std::uint64_t chunkPosition = dataOffset - kChunkHeaderSize;
        const auto after = std::upper_bound(lists.begin(), lists.end(), chunkPosition,
                                            [](std::uint64_t at, const MoviList& list) { return at < list.FirstChunk(); });
        if (after == lists.begin()) return nullptr;
        const MoviList& list = *(after - 1);
        return list.HoldsChunk(chunkPosition, size) ? &list : nullptr;
    }
};

}  // namespace kestrom::examples::avi
