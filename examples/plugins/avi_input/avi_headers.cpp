/*
 * Walks the header list once, taking the frame duration and frame counts and picking out the first
 * video and the first audio stream. Each stream list is first reduced to the positions of its
 * chunks; the type at the start of its strh then decides whether the stream is loaded, and into
 * which slot. Errors pass straight up and end the walk, so the output may be partly filled on
 * failure and is meant to be used only on success.
 */
#include "avi_headers.hpp"

#include <array>
#include <limits>
#include <vector>

namespace kestrom::examples::avi {
namespace {

constexpr std::uint32_t kList = FourCC("LIST");

// Callers deal with Ok and NoRoom beforehand; either one passed in here would come out as
// BadChunk.
AviError FromChunkRead(ChunkRead read) {
    return read == ChunkRead::ReadFailed ? AviError::ReadFailed : AviError::BadChunk;
}

// Allocates whatever size the chunk declares, so the caller must limit it first, as ReadStream
// does with kMaxFormatBytes.
bool ReadChunkData(ByteSource& source, const ChunkHeader& chunk, std::vector<std::uint8_t>& out) {
    out.resize(chunk.size);
    return source.ReadAt(chunk.DataOffset(), out);
}

// Needs at least 48 bytes, since the last field read occupies bytes 44 to 47.
AviStreamHeader ParseStreamHeader(std::span<const std::uint8_t> bytes) {
    AviStreamHeader header;
    header.fccType = LoadU32(bytes, 0);
    header.fccHandler = LoadU32(bytes, 4);
    header.flags = LoadU32(bytes, 8);
    // 12: wPriority, wLanguage
    header.initialFrames = LoadU32(bytes, 16);
    header.scale = LoadU32(bytes, 20);
    header.rate = LoadU32(bytes, 24);
    header.start = LoadU32(bytes, 28);
    header.length = LoadU32(bytes, 32);
    header.suggestedBufferSize = LoadU32(bytes, 36);
    // 40: dwQuality
    header.sampleSize = LoadU32(bytes, 44);
    return header;
}

// Negative values pass, as a bitmap height of -480 means rows stored top-down. The minimum is
// refused because negating it overflows a signed 32-bit value.
bool IsUsableMagnitude(std::int32_t value) {
    return value != 0 && value != std::numeric_limits<std::int32_t>::min();
}

// The frames' BITMAPINFOHEADER: its own size within the block, and a width
// and height whose magnitudes are positive 32-bit values.
bool IsUsableBitmapHeader(std::span<const std::uint8_t> format) {
    // The length is tested before biSize is loaded from the block. A biSize smaller than the block
    // is fine: 40 in a block of 1064 bytes leaves 1024 for a palette of 256 entries.
    if (format.size() < kBitmapInfoHeaderBytes) return false;
    const std::uint32_t biSize = LoadU32(format, 0);
    if (biSize < kBitmapInfoHeaderBytes || biSize > format.size()) return false;
    return IsUsableMagnitude(static_cast<std::int32_t>(LoadU32(format, 4))) &&
           IsUsableMagnitude(static_cast<std::int32_t>(LoadU32(format, 8)));
}

// Positions only; nothing is loaded until the stream's type is known. The first chunk of each kind
// counts and later ones are ignored.
struct StreamList {
    std::optional<ChunkHeader> strh;
    std::optional<ChunkHeader> strf;
    std::optional<ChunkHeader> indx;
};

AviError FindStreamChunks(ByteSource& source, const ChunkHeader& strl, StreamList& out) {
    // The 4 skipped bytes are the list type. The caller has checked that the list is large enough
    // to hold it.
    for (std::uint64_t at = strl.DataOffset() + 4; at < strl.DataEnd();) {
        ChunkHeader chunk;
        const ChunkRead read = ReadChunkHeader(source, at, strl.DataEnd(), chunk);
        if (read == ChunkRead::NoRoom) break;
        if (read != ChunkRead::Ok) return FromChunkRead(read);
        if (chunk.id == FourCC("strh") && !out.strh) out.strh = chunk;
        if (chunk.id == FourCC("strf") && !out.strf) out.strf = chunk;
        if (chunk.id == FourCC("indx") && !out.indx) out.indx = chunk;
        at = chunk.Next();
    }
    return AviError::None;
}

// Fills `header` and `format` of a stream the reader keeps.
template <typename Stream>
AviError ReadStream(ByteSource& source, const StreamList& list, unsigned number, std::uint32_t minFormatBytes,
                    Stream& out) {
    // An error from here refuses the whole file, not just this stream.
    if (!list.strh || !list.strf) return AviError::BadStreamHeader;
    if (list.strh->size < kMinStreamHeaderBytes) return AviError::BadStreamHeader;
    if (list.strf->size < minFormatBytes || list.strf->size > kMaxFormatBytes) return AviError::BadStreamHeader;
    // Only the fields the reader uses, whatever size the file declares.
    std::array<std::uint8_t, kMinStreamHeaderBytes> strh{};
    if (!source.ReadAt(list.strh->DataOffset(), strh)) return AviError::ReadFailed;
    out.number = number;
    out.header = ParseStreamHeader(strh);
    if (!ReadChunkData(source, *list.strf, out.format)) return AviError::ReadFailed;
    // Records where the index lies without reading it. Its presence is what makes AviFile::Open
    // choose the OpenDML index for this stream.
    if (list.indx) out.superIndex = SuperIndexSpan{list.indx->DataOffset(), list.indx->size};
    return AviError::None;
}

// LIST 'odml' holds 'dmlh', whose first field is the whole file's frame count.
AviError ReadOpenDmlHeader(ByteSource& source, const ChunkHeader& odml, AviHeaders& out) {
    // Stops at the first dmlh large enough to hold the count; a list without one leaves the count
    // empty and is no error.
    for (std::uint64_t at = odml.DataOffset() + 4; at < odml.DataEnd();) {
        ChunkHeader chunk;
        const ChunkRead read = ReadChunkHeader(source, at, odml.DataEnd(), chunk);
        if (read == ChunkRead::NoRoom) break;
        if (read != ChunkRead::Ok) return FromChunkRead(read);
        at = chunk.Next();
        if (chunk.id != FourCC("dmlh") || chunk.size < 4) continue;
        std::uint32_t frames = 0;
        if (!ReadU32At(source, chunk.DataOffset(), frames)) return AviError::ReadFailed;
        out.openDmlTotalFrames = frames;
        break;
    }
    return AviError::None;
}

}  // namespace

// The main header may stand anywhere in the list, before or after the streams, so its absence is
// judged after the loop. The caller must pass a list of at least 4 bytes.
AviError ReadAviHeaders(ByteSource& source, const ChunkHeader& hdrl, AviHeaders& out) {
    bool haveMainHeader = false;
    unsigned streamNumber = 0;
    for (std::uint64_t at = hdrl.DataOffset() + 4; at < hdrl.DataEnd();) {
        ChunkHeader chunk;
        const ChunkRead read = ReadChunkHeader(source, at, hdrl.DataEnd(), chunk);
        if (read == ChunkRead::NoRoom) break;
        if (read != ChunkRead::Ok) return FromChunkRead(read);
        at = chunk.Next();

        if (chunk.id == FourCC("avih") && !haveMainHeader) {
            // A main header that is too short is reported in the same way as a missing one.
            if (chunk.size < kMainHeaderBytes) return AviError::MissingHeaders;
            std::uint32_t microSeconds = 0;
            std::uint32_t totalFrames = 0;
            if (!ReadU32At(source, chunk.DataOffset(), microSeconds) ||
                !ReadU32At(source, chunk.DataOffset() + 16, totalFrames)) {
                return AviError::ReadFailed;
            }
            out.microSecondsPerFrame = microSeconds;
            out.mainHeaderTotalFrames = totalFrames;
            haveMainHeader = true;
            continue;
        }

        std::uint32_t listType = 0;
        if (chunk.id != kList || chunk.size < 4) continue;
        if (!ReadU32At(source, chunk.DataOffset(), listType)) return AviError::ReadFailed;
        // Once a count is known, further odml lists fall through to the strl test and are skipped.
        if (listType == FourCC("odml") && !out.openDmlTotalFrames) {
            if (const AviError error = ReadOpenDmlHeader(source, chunk, out); error != AviError::None) return error;
            continue;
        }
        if (listType != FourCC("strl")) continue;

        // Counted before anything can skip the stream, because chunk ids in movi refer to this
        // position. With video, text and audio streams in that order, the audio stream gets number
        // 2 although the text stream is not kept.
        const unsigned number = streamNumber++;
        if (number >= kMaxStreams) continue;  // no chunk id can name it

        StreamList list;
        if (const AviError error = FindStreamChunks(source, chunk, list); error != AviError::None) return error;
        // Stays 0 when strh is missing or has no room for a type. That matches neither branch
        // below, so such a stream is passed over, whereas a video strh of 4 to 47 bytes refuses
        // the file.
        std::uint32_t type = 0;
        if (list.strh && list.strh->size >= 4 && !ReadU32At(source, list.strh->DataOffset(), type)) {
            return AviError::ReadFailed;
        }

        if (type == FourCC("vids") && !out.video) {
            // Filled locally and moved out at the end, so out.video is set only once the format
            // has passed its check.
            AviVideoStream video;
            if (const AviError error = ReadStream(source, list, number, kBitmapInfoHeaderBytes, video);
                error != AviError::None) {
                return error;
            }
            if (!IsUsableBitmapHeader(video.format)) return AviError::BadVideoFormat;
            out.video = std::move(video);
        } else if (type == FourCC("auds") && !out.audio) {
            // Beyond its size limits the audio format is not examined here; the bytes are kept as
            // stored.
            AviAudioStream audio;
            if (const AviError error = ReadStream(source, list, number, kMinWaveFormatBytes, audio);
                error != AviError::None) {
                return error;
            }
            out.audio = std::move(audio);
        }
    }
    if (!haveMainHeader) return AviError::MissingHeaders;
    return AviError::None;
}

}  // namespace kestrom::examples::avi
