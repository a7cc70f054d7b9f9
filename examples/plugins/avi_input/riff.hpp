#pragma once

// RIFF building blocks: FOURCCs, little-endian fields and chunk headers read
// with their bounds checked against the enclosing chunk.

#include <cstdint>
#include <span>

#include "byte_source.hpp"

namespace kestrom::examples::avi {

// The FOURCC as it reads from the file's bytes ("RIFF" -> 'R' in the low byte).
constexpr std::uint32_t FourCC(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

inline std::uint16_t LoadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t LoadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

inline void StoreU16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void StoreU32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline constexpr std::uint64_t kChunkHeaderSize = 8;

struct ChunkHeader {
    std::uint64_t position = 0;  // of the chunk's id
    std::uint32_t id = 0;
    std::uint32_t size = 0;      // data bytes, pad byte excluded

    std::uint64_t DataOffset() const { return position + kChunkHeaderSize; }
    std::uint64_t DataEnd() const { return DataOffset() + size; }
    // Where the next sibling starts: odd sizes are followed by a pad byte.
    std::uint64_t Next() const { return DataEnd() + (size & 1u); }
};

enum class ChunkRead {
    Ok,
    NoRoom,        // fewer than 8 bytes left before the limit: the list is over
    PastParent,    // the chunk's data runs past the end of its parent
    ReadFailed,
};

// Reads the header at `position` of a chunk that must end at or before `limit`.
ChunkRead ReadChunkHeader(ByteSource& source, std::uint64_t position, std::uint64_t limit, ChunkHeader& out);

// Reads a 4-byte value (a LIST's type, a FOURCC) at `position`.
bool ReadU32At(ByteSource& source, std::uint64_t position, std::uint32_t& out);

}  // namespace kestrom::examples::avi
