/*
 * Turns a byte source into an opened AVI by checking the RIFF header, locating the top-level
 * chunks, parsing the stream headers, collecting the movi lists of the extension parts and then
 * filling each stream's chunk list from an index or a scan. The steps run in that order because
 * each needs the results of the one before, and the first failure ends opening with its reason.
 * The file object is created last, so it never exists half filled. Afterwards the reads turn a
 * frame number or an audio position into a file offset through those lists.
 */
#include "avi_file.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

#include "avi_headers.hpp"
#include "avi_index.hpp"
#include "movi_scan.hpp"
#include "odml_index.hpp"
#include "riff.hpp"

namespace kestrom::examples::avi {
namespace {

constexpr std::uint64_t kRiffHeaderBytes = 12;  // "RIFF", size, "AVI "

// Divides by the greatest common divisor before the range check, so a large pair that reduces well
// still passes: 3000000000 / 100000000 becomes 30 / 1, though the base alone is beyond a signed
// 32-bit value. A zero on either side gives no rate.
std::optional<FrameRate> ReducedRate(std::uint64_t base, std::uint64_t scale) {
    if (base == 0 || scale == 0) return std::nullopt;
    const std::uint64_t divisor = std::gcd(base, scale);
    base /= divisor;
    scale /= divisor;
    constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (base > kMax || scale > kMax) return std::nullopt;
    return FrameRate{static_cast<std::int32_t>(base), static_cast<std::int32_t>(scale)};
}

// The first chunk of each kind, empty where none was found. Open refuses a file without hdrl or
// movi, while a missing idx1 only changes how chunks are found.
struct TopLevelChunks {
    std::optional<ChunkHeader> hdrl;
    std::optional<MoviList> movi;
    std::optional<ChunkHeader> idx1;
};

// Walks the first RIFF chunk's children. Leftover bytes with no room for another chunk header end
// the walk without an error, but a child running past riffEnd refuses the file.
AviError FindTopLevelChunks(ByteSource& source, std::uint64_t riffEnd, TopLevelChunks& out) {
    for (std::uint64_t at = kRiffHeaderBytes; at < riffEnd;) {
        ChunkHeader chunk;
        const ChunkRead read = ReadChunkHeader(source, at, riffEnd, chunk);
        if (read == ChunkRead::NoRoom) break;
        if (read == ChunkRead::ReadFailed) return AviError::ReadFailed;
        if (read == ChunkRead::PastParent) return AviError::BadChunk;
        // Advancing before the tests below lets each continue move on to the next chunk instead of
        // reading this one again.
        at = chunk.Next();

        if (chunk.id == FourCC("idx1")) {
            if (!out.idx1) out.idx1 = chunk;
            continue;
        }
        std::uint32_t listType = 0;
        // A list under 4 bytes has no room for its type, so reading one would take bytes that
        // belong to whatever follows.
        if (chunk.id != FourCC("LIST") || chunk.size < 4) continue;
        if (!ReadU32At(source, chunk.DataOffset(), listType)) return AviError::ReadFailed;
        if (listType == FourCC("hdrl") && !out.hdrl) out.hdrl = chunk;
        // The span begins at the list type itself, not at the first chunk after it.
        if (listType == FourCC("movi") && !out.movi) out.movi = MoviList{chunk.DataOffset(), chunk.DataEnd()};
    }
    return AviError::None;
}

// The 'movi' list of a RIFF 'AVIX' part, whose data spans [begin, end).
AviError FindExtensionMovi(ByteSource& source, std::uint64_t begin, std::uint64_t end, MoviLists& out) {
    // Adds at most one list, as the walk stops at the first movi. A part without one adds nothing
    // and is still counted by the caller, so there can be fewer lists than parts.
    for (std::uint64_t at = begin; at < end;) {
        ChunkHeader chunk;
        const ChunkRead read = ReadChunkHeader(source, at, end, chunk);
        if (read == ChunkRead::NoRoom) break;
        if (read == ChunkRead::ReadFailed) return AviError::ReadFailed;
        if (read == ChunkRead::PastParent) return AviError::BadChunk;
        at = chunk.Next();
        std::uint32_t listType = 0;
        if (chunk.id != FourCC("LIST") || chunk.size < 4) continue;
        if (!ReadU32At(source, chunk.DataOffset(), listType)) return AviError::ReadFailed;
        if (listType != FourCC("movi")) continue;
        out.lists.push_back(MoviList{chunk.DataOffset(), chunk.DataEnd()});
        break;
    }
    return AviError::None;
}

// The OpenDML RIFF 'AVIX' parts after the first RIFF chunk, each adding its
// 'movi' list. Anything after the parts that is not one ends them; a part
// running past the end of the file refuses it, as a cut first part does.
AviError FindExtensionParts(ByteSource& source, std::uint64_t firstRiffEnd, MoviLists& out, std::size_t& parts) {
    parts = 1;
    // RIFF chunks start at even offsets, so a first part ending at 1001 is followed at 1002. That
    // step can land one past the end of the file, and comparing with Size() first keeps the
    // unsigned subtraction from wrapping.
    for (std::uint64_t at = firstRiffEnd + (firstRiffEnd & 1);
         at <= source.Size() && source.Size() - at >= kRiffHeaderBytes;) {
        std::array<std::uint8_t, kRiffHeaderBytes> riff{};
        if (!source.ReadAt(at, riff)) return AviError::ReadFailed;
        if (LoadU32(riff, 0) != FourCC("RIFF") || LoadU32(riff, 8) != FourCC("AVIX")) break;
        // Tested before the part is walked, so the count never goes above the limit.
        if (parts >= kMaxRiffParts) return AviError::TooManyParts;
        const std::uint32_t size = LoadU32(riff, 4);
        if (size < 4) break;
        const std::uint64_t end = at + kChunkHeaderSize + size;
        if (end > source.Size()) return AviError::Truncated;
        if (const AviError error = FindExtensionMovi(source, at + kRiffHeaderBytes, end, out); error != AviError::None) {
            return error;
        }
        ++parts;
        // Since at is even, the end is odd exactly when the size is, and this again skips the pad
        // byte.
        at = end + (size & 1);
    }
    return AviError::None;
}

}  // namespace

AviOpenResult AviFile::Open(std::unique_ptr<ByteSource> source) {
    if (!source) return {nullptr, AviError::ReadFailed};
    std::array<std::uint8_t, kRiffHeaderBytes> riff{};
    if (!source->ReadAt(0, riff) || LoadU32(riff, 0) != FourCC("RIFF") || LoadU32(riff, 8) != FourCC("AVI ")) {
        return {nullptr, AviError::NotRiffAvi};
    }
    const std::uint64_t riffEnd = kChunkHeaderSize + LoadU32(riff, 4);
    // The size field leaves out the id and itself but includes the type, so a sound header gives
    // at least 12 here.
    if (riffEnd < kRiffHeaderBytes) return {nullptr, AviError::NotRiffAvi};
    // OpenDML RIFF 'AVIX' parts may follow the first RIFF chunk.
    if (riffEnd > source->Size()) return {nullptr, AviError::Truncated};

    TopLevelChunks top;
    if (const AviError error = FindTopLevelChunks(*source, riffEnd, top); error != AviError::None) {
        return {nullptr, error};
    }
    if (!top.hdrl) return {nullptr, AviError::MissingHeaders};

    AviHeaders headers;
    if (const AviError error = ReadAviHeaders(*source, *top.hdrl, headers); error != AviError::None) {
        return {nullptr, error};
    }
    if (!headers.video && !headers.audio) return {nullptr, AviError::NoStreams};
    if (!top.movi) return {nullptr, AviError::MissingMovi};

    MoviLists movi;
    // The first part's list goes in front, and the extension lists follow in file order.
    movi.lists.push_back(*top.movi);
    std::size_t parts = 1;
    if (const AviError error = FindExtensionParts(*source, riffEnd, movi, parts); error != AviError::None) {
        return {nullptr, error};
    }

    // These two pointers mark the streams that still need their chunks. Each is cleared once an
    // OpenDML index has filled its stream, and what is left goes to idx1 or the scan. They point
    // into headers, which must stay in place until then.
    AviVideoStream* video = headers.video ? &*headers.video : nullptr;
    AviAudioStream* audio = headers.audio ? &*headers.audio : nullptr;
    AviIndexKind videoIndex = AviIndexKind::None;
    AviIndexKind audioIndex = AviIndexKind::None;
    // The OpenDML index covers every part and wins over idx1 where a stream has one.
    if (video && video->superIndex) {
        // A failure here refuses the file; there is no fallback to idx1 or a scan.
        if (const AviError error = ReadOpenDmlIndex(*source, movi, video, nullptr); error != AviError::None) {
            return {nullptr, error};
        }
        videoIndex = AviIndexKind::OpenDml;
        video = nullptr;
    }
    if (audio && audio->superIndex) {
        if (const AviError error = ReadOpenDmlIndex(*source, movi, nullptr, audio); error != AviError::None) {
            return {nullptr, error};
        }
        audioIndex = AviIndexKind::OpenDml;
        audio = nullptr;
    }
    // idx1 names chunks of the first part only: with 'AVIX' parts and no
    // OpenDML index, only a scan finds them all.
    const AviIndexKind rest = top.idx1 && movi.lists.size() == 1 ? AviIndexKind::Idx1 : AviIndexKind::Scan;
    // Both remaining streams are filled by one call, and a null pointer stands for a stream that
    // is absent or already done.
    if (video || audio) {
        const AviError error = rest == AviIndexKind::Idx1 ? ReadAviIndex(*source, *top.idx1, *top.movi, video, audio)
                                                          : ScanMoviLists(*source, movi, video, audio);
        if (error != AviError::None) return {nullptr, error};
        if (video) videoIndex = rest;
        if (audio) audioIndex = rest;
    }

    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<AviFile> file(new AviFile(std::move(source)));
    file->_videoIndex = videoIndex;
    file->_audioIndex = audioIndex;
    file->_riffParts = parts;
    file->_declaredTotalFrames = headers.openDmlTotalFrames.value_or(headers.mainHeaderTotalFrames);
    file->_microSecondsPerFrame = headers.microSecondsPerFrame;
    // From here on video and audio point at moved-from streams and must not be used.
    file->_video = std::move(headers.video);
    file->_audio = std::move(headers.audio);
    return {std::move(file), AviError::None};
}

// The main header's duration is also used when the stream's own ratio does not fit 32 bits after
// reduction. A duration of 40000 microseconds gives 1000000 / 40000, reduced to 25 / 1.
std::optional<FrameRate> AviFile::VideoFrameRate() const {
    if (!_video) return std::nullopt;
    if (auto rate = ReducedRate(_video->header.rate, _video->header.scale)) return rate;
    return ReducedRate(1'000'000, _microSecondsPerFrame);
}

std::optional<std::uint32_t> AviFile::FrameSize(std::size_t n) const {
    if (!_video || n >= _video->frames.size() || _video->frames[n].size == 0) return std::nullopt;
    return _video->frames[n].size;
}

bool AviFile::IsKeyFrame(std::size_t n) const {
    return _video && n < _video->frames.size() && _video->frames[n].keyFrame;
}

std::optional<std::uint32_t> AviFile::ReadFrame(std::size_t n, std::span<std::uint8_t> out) {
    const std::optional<std::uint32_t> size = FrameSize(n);
    // The size must be checked first, because out.first() requires a count no larger than the
    // span.
    if (!size || *size > out.size()) return std::nullopt;
    if (!_source->ReadAt(_video->frames[n].offset, out.first(*size))) return std::nullopt;
    return size;
}

// Needs chunkStarts sorted, starting at 0 and parallel to chunks. With chunks of 100, 50 and 80
// bytes the starts are 0, 100 and 150; position 120 finds the second chunk, 20 bytes in, and
// copies up to 30 bytes before going on at 150 with the third.
std::size_t AviFile::ReadAudio(std::uint64_t position, std::span<std::uint8_t> out) {
    if (!_audio || position >= _audio->totalBytes) return 0;
    const auto& starts = _audio->chunkStarts;
    // The chunk holding `position`: the last one starting at or before it.
    std::size_t chunk = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), position) -
                                                 starts.begin()) - 1;
    std::size_t copied = 0;
    while (copied < out.size() && chunk < _audio->chunks.size()) {
        const ChunkSpan& span = _audio->chunks[chunk];
        const std::uint64_t within = position - starts[chunk];
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(span.size - within, out.size() - copied));
        // The failed piece is not counted, so the result covers just the bytes copied before it.
        if (!_source->ReadAt(span.offset + within, out.subspan(copied, count))) break;
        copied += count;
        position += count;
        ++chunk;
    }
    return copied;
}

}  // namespace kestrom::examples::avi
