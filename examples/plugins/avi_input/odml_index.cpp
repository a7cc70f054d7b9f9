/*
 * Fills one stream's frame or chunk list from its 'indx' chunk. The type byte in the header picks
 * the path: an index of chunks goes straight to StandardIndexReader, while an index of indexes
 * first passes through ListStandardIndexes, which checks the whole table before any entry is
 * taken. One reader then appends the entries of each standard index in table order, so that order
 * becomes the stream order. The first error ends the read, and entries appended before it stay in
 * the stream.
 */
#include "odml_index.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "chunk_ids.hpp"
#include "riff.hpp"

namespace kestrom::examples::avi {
namespace {

constexpr std::uint8_t kIndexOfIndexes = 0x00;  // AVI_INDEX_OF_INDEXES
constexpr std::uint8_t kIndexOfChunks = 0x01;   // AVI_INDEX_OF_CHUNKS
constexpr std::uint8_t kFieldIndex = 0x01;      // AVI_INDEX_2FIELD: entries carry the second field's offset
constexpr std::uint32_t kDeltaFrame = 0x80000000u;  // set in a standard entry's size: not a key frame
constexpr std::uint32_t kIndexHeaderBytes = 24;
// A 64-bit position and 8 more bytes that are not used here: the size comes from the chunk's own
// header.
constexpr std::uint32_t kSuperEntryBytes = 16;
// Bounds the buffer: at most 4096 x 12 = 49152 bytes per read, however many entries an index
// holds.
constexpr std::size_t kEntriesPerRead = 4096;

struct IndexHeader {
    std::uint16_t longsPerEntry = 0;
    std::uint8_t subType = 0;
    std::uint8_t type = 0;
    std::uint32_t entries = 0;
    std::uint32_t chunkId = 0;
    std::uint64_t baseOffset = 0;  // standard indexes only
};

bool ReadIndexHeader(ByteSource& source, std::uint64_t dataOffset, IndexHeader& out) {
    std::array<std::uint8_t, kIndexHeaderBytes> bytes{};
    if (!source.ReadAt(dataOffset, bytes)) return false;
    out.longsPerEntry = LoadU16(bytes, 0);
    out.subType = bytes[2];
    out.type = bytes[3];
    out.entries = LoadU32(bytes, 4);
    out.chunkId = LoadU32(bytes, 8);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    out.baseOffset = LoadU32(bytes, 12) | std::uint64_t{LoadU32(bytes, 16)} << 32;
    return true;
}

// The stream's own chunk ids: "##dc"/"##db" for video, "##wb" for audio.
bool IsStreamChunkId(std::uint32_t id, unsigned number, bool isVideo) {
    // An id without two leading digits gives an empty optional, which equals no stream number.
    return StreamNumberOf(id) == number && (isVideo ? IsVideoChunk(id) : IsAudioChunk(id));
}

// Appends standard index entries to the one stream that is non-null; that choice also decides
// which chunk ids are accepted. It keeps references and pointers only, so the source, lists and
// stream must outlive it.
class StandardIndexReader {
public:
    StandardIndexReader(ByteSource& source, const MoviLists& movi, AviVideoStream* video, AviAudioStream* audio)
        : _source(source), _movi(movi), _video(video), _audio(audio) {}

    // The standard index whose data (header first) is `size` bytes at `dataOffset`.
    AviError Read(std::uint64_t dataOffset, std::uint32_t size) {
        IndexHeader header;
        // Must come before the entry count check, where size - 24 would wrap for a shorter chunk.
        if (size < kIndexHeaderBytes) return AviError::BadOpenDmlIndex;
        if (!ReadIndexHeader(_source, dataOffset, header)) return AviError::ReadFailed;
        // Offset and size, plus the second field's offset in a field index. That third value only
        // widens the step between entries and is never read.
        const std::uint32_t longs = header.subType == kFieldIndex ? 3 : 2;
        if (header.type != kIndexOfChunks || header.longsPerEntry != longs) return AviError::BadOpenDmlIndex;
        if (!IsStreamChunkId(header.chunkId, Number(), _video != nullptr)) return AviError::BadOpenDmlIndex;
        const std::uint64_t entryBytes = std::uint64_t{longs} * 4;
        // Dividing the room avoids multiplying an unchecked count: a 56-byte index with 8-byte
        // entries has room for (56 - 24) / 8 = 4.
        if (header.entries > (size - kIndexHeaderBytes) / entryBytes) return AviError::BadOpenDmlIndex;
        if (header.entries > kMaxStandardIndexEntries) return AviError::IndexTooLarge;

        std::vector<std::uint8_t> bytes;
        // Reads in batches: 10000 entries come as 4096, 4096 and 1808.
        for (std::uint64_t done = 0; done < header.entries;) {
            const std::uint64_t batch = std::min<std::uint64_t>(kEntriesPerRead, header.entries - done);
            bytes.resize(static_cast<std::size_t>(batch * entryBytes));
            if (!_source.ReadAt(dataOffset + kIndexHeaderBytes + done * entryBytes, bytes)) return AviError::ReadFailed;
            for (std::size_t at = 0; at < bytes.size(); at += static_cast<std::size_t>(entryBytes)) {
                const std::uint32_t sizeField = LoadU32(bytes, at + 4);
                // The top bit is the delta flag, the rest the size: 0x80001000 is a 4096-byte
                // chunk that is not a key frame.
                const ChunkSpan chunk{header.baseOffset + LoadU32(bytes, at), sizeField & ~kDeltaFrame,
                                      (sizeField & kDeltaFrame) == 0};
                // The last argument is true once per standard index, so comparing ids costs one
                // extra read per index rather than one per entry.
                if (const AviError error = Add(chunk, header.chunkId, done == 0 && at == 0); error != AviError::None) {
                    return error;
                }
            }
            done += batch;
        }
        return AviError::None;
    }

private:
    unsigned Number() const { return _video ? _video->number : _audio->number; }

    AviError Add(const ChunkSpan& chunk, std::uint32_t chunkId, bool first) {
        // 64-bit: a base near 2^64 plus an offset must not wrap into the file.
        if (chunk.offset < kChunkHeaderSize || chunk.offset - kChunkHeaderSize > _source.Size()) {
            return AviError::OpenDmlIndexOutsideMovi;
        }
        // Empty entries are checked too: even with size 0, the chunk's header must fit inside a
        // list.
        if (_movi.Holding(chunk.offset, chunk.size) == nullptr) return AviError::OpenDmlIndexOutsideMovi;
        if (first) {
            // Offsets name the chunk's data; its id stands 8 bytes before.
            std::uint32_t id = 0;
            if (!ReadU32At(_source, chunk.offset - kChunkHeaderSize, id)) return AviError::ReadFailed;
            if (id != chunkId) return AviError::BadOpenDmlIndex;
        }
        // An empty chunk still adds a video frame, which keeps frame numbers in step, but adds
        // nothing to audio.
        if (_video) {
            AppendVideoChunk(*_video, chunk);
        } else {
            AppendAudioChunk(*_audio, chunk);
        }
        return AviError::None;
    }

    ByteSource& _source;
    const MoviLists& _movi;
    AviVideoStream* _video;
    AviAudioStream* _audio;
};

// Holds the header's position, unlike ChunkSpan, whose offset names the data.
struct StandardIndexChunk {
    std::uint64_t position;  // of its header
    std::uint32_t size;      // data bytes
};

// Every standard index the super index names, checked against the file and
// against each other.
AviError ListStandardIndexes(ByteSource& source, const SuperIndexSpan& super, const IndexHeader& header,
                             std::vector<StandardIndexChunk>& out) {
    if (header.longsPerEntry != kSuperEntryBytes / 4) return AviError::BadOpenDmlIndex;
    // The caller has already checked that super.size covers the header, so the subtraction cannot
    // wrap.
    if (header.entries > (super.size - kIndexHeaderBytes) / kSuperEntryBytes) return AviError::BadOpenDmlIndex;
    if (header.entries > kMaxStandardIndexes) return AviError::IndexTooLarge;
    std::vector<std::uint8_t> bytes(std::size_t{header.entries} * kSuperEntryBytes);
    if (!source.ReadAt(super.offset + kIndexHeaderBytes, bytes)) return AviError::ReadFailed;
    for (std::size_t at = 0; at < bytes.size(); at += kSuperEntryBytes) {
        const std::uint64_t position = LoadU32(bytes, at) | std::uint64_t{LoadU32(bytes, at + 4)} << 32;
        ChunkHeader chunk;
        // Any result but Ok, whatever its cause, is reported as a bad index.
        if (ReadChunkHeader(source, position, source.Size(), chunk) != ChunkRead::Ok) {
            return AviError::BadOpenDmlIndex;
        }
        // "ix##" as the format has it; some old writers put the digits first.
        if ((chunk.id & 0xFFFFu) != TwoCC('i', 'x') && chunk.id >> 16 != TwoCC('i', 'x')) {
            return AviError::BadOpenDmlIndex;
        }
        out.push_back({chunk.position, chunk.size});
    }
    // Named twice, or overlapping: the same entries would be read again.
    std::vector<StandardIndexChunk> sorted = out;
    // Only the copy is sorted; `out` keeps the table's order, in which the entries must be
    // appended.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        // Once sorted, comparing neighbours is enough. A chunk at 1000 with 24 data bytes ends at
        // 1032: a next one at 1032 passes, while one at 1031, or at 1000 again, is refused.
        if (sorted[i].position < sorted[i - 1].position + kChunkHeaderSize + sorted[i - 1].size) {
            return AviError::BadOpenDmlIndex;
        }
    }
    return AviError::None;
}

}  // namespace

AviError ReadOpenDmlIndex(ByteSource& source, const MoviLists& movi, AviVideoStream* video, AviAudioStream* audio) {
    // The caller must have made sure that superIndex is set; it is dereferenced unchecked.
    const SuperIndexSpan& super = video ? *video->superIndex : *audio->superIndex;
    StandardIndexReader reader(source, movi, video, audio);
    IndexHeader header;
    if (super.size < kIndexHeaderBytes) return AviError::BadOpenDmlIndex;
    if (!ReadIndexHeader(source, super.offset, header)) return AviError::ReadFailed;
    if (header.type == kIndexOfChunks) return reader.Read(super.offset, super.size);
    if (header.type != kIndexOfIndexes) return AviError::BadOpenDmlIndex;

    std::vector<StandardIndexChunk> standard;
    if (const AviError error = ListStandardIndexes(source, super, header, standard); error != AviError::None) {
        return error;
    }
    for (const StandardIndexChunk& chunk : standard) {
        // Read expects the data position, so the chunk header is stepped over.
        if (const AviError error = reader.Read(chunk.position + kChunkHeaderSize, chunk.size); error != AviError::None) {
            return error;
        }
    }
    return AviError::None;
}

}  // namespace kestrom::examples::avi
