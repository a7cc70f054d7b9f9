/*
 * Reads the index in batches and turns its entries into frame and audio chunk positions, in index
 * order. The first entry that is not a list settles whether offsets are relative or absolute, and
 * that choice serves all later ones. Entries appended before a failure stay in the streams.
 */
#include "avi_index.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "chunk_ids.hpp"

namespace kestrom::examples::avi {
namespace {

constexpr std::uint32_t kIndexFlagList = 0x00000001;  // AVIIF_LIST: a 'rec ' list, not a data chunk
constexpr std::uint32_t kIndexFlagKeyFrame = 0x00000010;  // AVIIF_KEYFRAME
// This makes 64 KiB per read, so the buffer stays small however long the index is: 5000 entries
// take one batch of 4096 and one of 904.
constexpr std::uint64_t kEntriesPerRead = 4096;

struct IndexEntry {
    std::uint32_t id;
    std::uint32_t flags;
    std::uint32_t offset;
    std::uint32_t size;
};

bool IsInsideMovi(const MoviList& movi, std::uint64_t chunkPosition, std::uint32_t size) {
    return movi.HoldsChunk(chunkPosition, size);
}

bool ChunkIdAt(ByteSource& source, const MoviList& movi, std::uint64_t position, std::uint32_t id) {
    std::uint32_t found = 0;
    return IsInsideMovi(movi, position, 0) && ReadU32At(source, position, found) && found == id;
}

// The base that offsets are added to: the 'movi' FOURCC when the first entry's
// chunk is found there, 0 when it is found at the offset taken as absolute.
std::optional<std::uint64_t> FindOffsetBase(ByteSource& source, const MoviList& movi, const IndexEntry& first) {
    // With 'movi' at 2048 and an offset of 4, the id is looked for at 2052 first, then at 4, which
    // lies before the list and fails.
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
    std::vector<std::uint8_t> bytes;

    for (std::uint64_t done = 0; done < entryCount;) {
        const std::uint64_t batch = std::min(kEntriesPerRead, entryCount - done);
        bytes.resize(static_cast<std::size_t>(batch * kIndexEntryBytes));
        if (!source.ReadAt(idx1.DataOffset() + done * kIndexEntryBytes, bytes)) return AviError::ReadFailed;
        done += batch;

        for (std::size_t at = 0; at < bytes.size(); at += kIndexEntryBytes) {
            const IndexEntry entry{LoadU32(bytes, at), LoadU32(bytes, at + 4), LoadU32(bytes, at + 8),
                                   LoadU32(bytes, at + 12)};
            // Skipped before the base is sought, so a 'rec ' entry never decides it.
            if ((entry.flags & kIndexFlagList) != 0 || entry.id == FourCC("rec ")) continue;
            if (!base) {
                base = FindOffsetBase(source, movi, entry);
                if (!base) return AviError::BadIndex;
            }

            // A null stream passes no number and so can never match, which keeps the dereferences
            // below valid.
            const ChunkStream kind = ClassifyChunk(entry.id, video ? std::optional(video->number) : std::nullopt,
                                                   audio ? std::optional(audio->number) : std::nullopt);
            if (kind == ChunkStream::None) continue;
            const bool isVideo = kind == ChunkStream::Video;

            const std::uint64_t position = *base + entry.offset;
            if (!IsInsideMovi(movi, position, entry.size)) return AviError::IndexOutsideMovi;
            // The index points at the chunk header, whereas a span points at the data after it.
            // The size is the index's own; the chunk's header is not consulted for it.
            const ChunkSpan chunk{position + kChunkHeaderSize, entry.size, (entry.flags & kIndexFlagKeyFrame) != 0};
            if (isVideo) {
                AppendVideoChunk(*video, chunk);
            } else {
                AppendAudioChunk(*audio, chunk);
            }
        }
    }
    return AviError::None;
}

}  // namespace kestrom::examples::avi
