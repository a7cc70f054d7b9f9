#include "avi_file.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

#include "avi_headers.hpp"
#include "avi_index.hpp"
#include "riff.hpp"

namespace kestrom::examples::avi {
namespace {

constexpr std::uint64_t kRiffHeaderBytes = 12;  // "RIFF", size, "AVI "

std::optional<FrameRate> ReducedRate(std::uint64_t base, std::uint64_t scale) {
    if (base == 0 || scale == 0) return std::nullopt;
    const std::uint64_t divisor = std::gcd(base, scale);
    base /= divisor;
    scale /= divisor;
    constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (base > kMax || scale > kMax) return std::nullopt;
    return FrameRate{static_cast<std::int32_t>(base), static_cast<std::int32_t>(scale)};
}

struct TopLevelChunks {
    std::optional<ChunkHeader> hdrl;
    std::optional<MoviList> movi;
    std::optional<ChunkHeader> idx1;
};

AviError FindTopLevelChunks(ByteSource& source, std::uint64_t riffEnd, TopLevelChunks& out) {
    for (std::uint64_t at = kRiffHeaderBytes; at < riffEnd;) {
        ChunkHeader chunk;
        const ChunkRead read = ReadChunkHeader(source, at, riffEnd, chunk);
        if (read == ChunkRead::NoRoom) break;
        if (read == ChunkRead::ReadFailed) return AviError::ReadFailed;
        if (read == ChunkRead::PastParent) return AviError::BadChunk;
        at = chunk.Next();

        if (chunk.id == FourCC("idx1")) {
            if (!out.idx1) out.idx1 = chunk;
            continue;
        }
        std::uint32_t listType = 0;
        if (chunk.id != FourCC("LIST") || chunk.size < 4) continue;
        if (!ReadU32At(source, chunk.DataOffset(), listType)) return AviError::ReadFailed;
        if (listType == FourCC("hdrl") && !out.hdrl) out.hdrl = chunk;
        if (listType == FourCC("movi") && !out.movi) out.movi = MoviList{chunk.DataOffset(), chunk.DataEnd()};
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
    if (riffEnd < kRiffHeaderBytes) return {nullptr, AviError::NotRiffAvi};
    // Later RIFF 'AVIX' chunks of larger files may follow; only the first is read.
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
    if (!top.idx1) return {nullptr, AviError::MissingIndex};

    if (const AviError error = ReadAviIndex(*source, *top.idx1, *top.movi, headers.video ? &*headers.video : nullptr,
                                            headers.audio ? &*headers.audio : nullptr);
        error != AviError::None) {
        return {nullptr, error};
    }

    std::unique_ptr<AviFile> file(new AviFile(std::move(source)));
    file->_microSecondsPerFrame = headers.microSecondsPerFrame;
    file->_video = std::move(headers.video);
    file->_audio = std::move(headers.audio);
    return {std::move(file), AviError::None};
}

std::optional<FrameRate> AviFile::VideoFrameRate() const {
    if (!_video) return std::nullopt;
    if (auto rate = ReducedRate(_video->header.rate, _video->header.scale)) return rate;
    return ReducedRate(1'000'000, _microSecondsPerFrame);
}

std::optional<std::uint32_t> AviFile::FrameSize(std::size_t n) const {
    if (!_video || n >= _video->frames.size() || _video->frames[n].size == 0) return std::nullopt;
    return _video->frames[n].size;
}

std::optional<std::uint32_t> AviFile::ReadFrame(std::size_t n, std::span<std::uint8_t> out) {
    const std::optional<std::uint32_t> size = FrameSize(n);
    if (!size || *size > out.size()) return std::nullopt;
    if (!_source->ReadAt(_video->frames[n].offset, out.first(*size))) return std::nullopt;
    return size;
}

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
        if (!_source->ReadAt(span.offset + within, out.subspan(copied, count))) break;
        copied += count;
        position += count;
        ++chunk;
    }
    return copied;
}

}  // namespace kestrom::examples::avi
