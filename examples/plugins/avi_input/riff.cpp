/*
 * Reads chunk headers and single 32-bit values from a byte source, reporting a failed read apart
 * from a chunk that does not fit its parent.
 */
#include "riff.hpp"

#include <array>

namespace kestrom::examples::avi {

ChunkRead ReadChunkHeader(ByteSource& source, std::uint64_t position, std::uint64_t limit, ChunkHeader& out) {
    // The first test keeps the unsigned subtraction from wrapping when the position is already
    // past the limit.
    if (position > limit || limit - position < kChunkHeaderSize) return ChunkRead::NoRoom;
    std::array<std::uint8_t, kChunkHeaderSize> bytes{};
    if (!source.ReadAt(position, bytes)) return ChunkRead::ReadFailed;
    out.position = position;
    out.id = LoadU32(bytes, 0);
    out.size = LoadU32(bytes, 4);
    if (out.DataEnd() > limit) return ChunkRead::PastParent;
    return ChunkRead::Ok;
}

bool ReadU32At(ByteSource& source, std::uint64_t position, std::uint32_t& out) {
    std::array<std::uint8_t, 4> bytes{};
    if (!source.ReadAt(position, bytes)) return false;
    out = LoadU32(bytes, 0);
    return true;
}

}  // namespace kestrom::examples::avi
