#pragma once

// Chunk ids of 'movi' data: two decimal digits naming the stream, then two
// characters naming the kind ("dc"/"db" video, "wb" audio, "pc" palette
// change; OpenDML standard indexes are "ix" followed by the digits).

#include <cstdint>
#include <optional>

namespace kestrom::examples::avi {

// The stream number of a chunk id "##xx", or empty when its first two
// characters are not decimal digits.
inline std::optional<unsigned> StreamNumberOf(std::uint32_t id) {
    const unsigned tens = (id & 0xFFu) - '0';
    const unsigned ones = ((id >> 8) & 0xFFu) - '0';
    if (tens > 9 || ones > 9) return std::nullopt;
    return tens * 10 + ones;
}

constexpr std::uint32_t TwoCC(char a, char b) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8;
}

inline bool IsVideoChunk(std::uint32_t id) {
    const std::uint32_t twocc = id >> 16;
    return twocc == TwoCC('d', 'c') || twocc == TwoCC('d', 'b');
}

inline bool IsAudioChunk(std::uint32_t id) { return id >> 16 == TwoCC('w', 'b'); }

// Which of the kept streams a data chunk belongs to.
enum class ChunkStream { None, Video, Audio };

inline ChunkStream ClassifyChunk(std::uint32_t id, std::optional<unsigned> videoNumber,
                                 std::optional<unsigned> audioNumber) {
    const std::optional<unsigned> number = StreamNumberOf(id);
    if (!number) return ChunkStream::None;
    if (number == videoNumber && IsVideoChunk(id)) return ChunkStream::Video;
    if (number == audioNumber && IsAudioChunk(id)) return ChunkStream::Audio;
    return ChunkStream::None;
}

}  // namespace kestrom::examples::avi
