#include "avi_index.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace kestrom::examples::avi {
namespace {

constexpr std::uint32_t kIndexFlagList = 0x00000001;  // AVIIF_LIST: a 'rec ' list, not a data chunk
constexpr std::uint64_t kEntriesPerRead = 4096;

struct IndexEntry {
    std::uint32_t id;
    std::uint32_t flags;
    std::uint32_t offset;
    std::uint32_t size;
};

// The stream number of a chunk id "##xx", or empty when its first two
// characters are not decimal digits.
std::optional<unsigned> StreamNumberOf(std::uint32_t id) {
    const unsigned tens = (id & 0xFFu) - '0';
    const unsigned ones = ((id >> 8) & 0xFFu) - '0';
    if (tens > 9 || ones > 9) return std::nullopt;
    return tens * 10 + ones;
}

std::uint32_t TwoCCOf(std::uint32_t id) { return id >> 16; }
constexpr std::uint32_t TwoCC(char a, char b) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8;
}

bool IsVideoChunk(std::uint32_t id) {
    const std::uint32_t twocc = TwoCCOf(id);
    return twocc == TwoCC('d', 'c') || twocc == TwoCC('d', 'b');
}

bool IsAudioChunk(std::uint32_t id) { return TwoCCOf(id) == TwoCC('w', 'b'); }

bool IsInsideMovi(const MoviList& movi, std::uint64_t chunkPosition, std::uint32_t size) {
    const std::uint64_t firstChunk = movi.typePosition + 4;
    return chunkPosition >= firstChunk && chunkPosition <= movi.end &&
           movi.end - chunkPosition >= kChunkHeaderSize + std::uint64_t{size};
}

bool ChunkIdAt(ByteSource& source, const MoviList& movi, std::uint64_t position, std::uint32_t id) {
    std::uint32_t found = 0;
    return IsInsideMovi(movi, position, 0) && ReadU32At(source, position, found) && found == id;
}

// The base that offsets are added to: the 'movi' FOURCC when the first entry's
// chunk is found there, 0 when it is found at the offset taken as absolute.
std::optional<std::uint64_t> FindOffsetBase(ByteSource& source, const MoviList& movi, const IndexEntry& first) {
    if (ChunkIdAt(source, movi, movi.typePosition + first.offset, first.id)) return movi.typePosition;
    if (ChunkIdAt(source, movi, first.offset, first.id)) return 0;
    return std::nullopt;
}

}  // namespace

AviError ReadAviIndex(ByteSource& source, const ChunkHeader& idx1, const MoviList& movi, AviVideoStream* video,
                      AviAudioStream* audio) {
    // A trailing partial entry is ignored, as players do.
    const std::uint64_t entryCount = idx1.size / kIndexEntryBytes;
    std::optional<std::uint64_t> base;
    bool havePicture = false;  // a non-empty frame has come
    ChunkSpan lastPicture;
    std::vector<std::uint8_t> bytes;

    for (std::uint64_t done = 0; done < entryCount;) {
        const std::uint64_t batch = std::min(kEntriesPerRead, entryCount - done);
        bytes.resize(static_cast<std::size_t>(batch * kIndexEntryBytes));
        if (!source.ReadAt(idx1.DataOffset() + done * kIndexEntryBytes, bytes)) return AviError::ReadFailed;
        done += batch;

        for (std::size_t at = 0; at < bytes.size(); at += kIndexEntryBytes) {
            const IndexEntry entry{LoadU32(bytes, at), LoadU32(bytes, at + 4), LoadU32(bytes, at + 8),
                                   LoadU32(bytes, at + 12)};
            if ((entry.flags & kIndexFlagList) != 0 || entry.id == FourCC("rec ")) continue;
            if (!base) {
                base = FindOffsetBase(source, movi, entry);
                if (!base) return AviError::BadIndex;
            }

            const std::optional<unsigned> number = StreamNumberOf(entry.id);
            if (!number) continue;
            const bool isVideo = video != nullptr && *number == video->number && IsVideoChunk(entry.id);
            const bool isAudio = audio != nullptr && *number == audio->number && IsAudioChunk(entry.id);
            if (!isVideo && !isAudio) continue;

            const std::uint64_t position = *base + entry.offset;
            if (!IsInsideMovi(movi, position, entry.size)) return AviError::IndexOutsideMovi;
            const ChunkSpan chunk{position + kChunkHeaderSize, entry.size};

            if (isVideo) {
                if (chunk.size > 0) {
                    lastPicture = chunk;
                    havePicture = true;
                }
                video->frames.push_back(havePicture ? lastPicture : ChunkSpan{});
            } else if (chunk.size > 0) {
                audio->chunks.push_back(chunk);
                audio->chunkStarts.push_back(audio->totalBytes);
                audio->totalBytes += chunk.size;
            }
        }
    }
    return AviError::None;
}

}  // namespace kestrom::examples::avi
