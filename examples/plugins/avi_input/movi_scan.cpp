/*
 * Walks the chunks of each 'movi' list in file order and sorts them into the video and audio chunk
 * lists by the stream number in their ids. A 'rec ' list is entered by recursion, so its chunks
 * land between those that stand before and after it. The first error ends the scan, and what was
 * appended up to then stays in the streams.
 */
#include "movi_scan.hpp"

#include <optional>

#include "chunk_ids.hpp"
#include "riff.hpp"

namespace kestrom::examples::avi {
namespace {

// 'rec ' lists group the chunks of one moment; they are not nested in
// practice, so a few levels are plenty and a deeper file is malformed.
constexpr int kMaxListDepth = 4;

class MoviScanner {
public:
    // A null stream gets an empty number. ScanList dereferences the stream pointers unchecked, so
    // it relies on ClassifyChunk not naming a stream without a number.
    MoviScanner(ByteSource& source, AviVideoStream* video, AviAudioStream* audio)
        : _source(source),
          _video(video),
          _audio(audio),
          _videoNumber(video ? std::optional(video->number) : std::nullopt),
          _audioNumber(audio ? std::optional(audio->number) : std::nullopt) {}

    AviError ScanList(std::uint64_t begin, std::uint64_t end, int depth) {
        for (std::uint64_t at = begin; at < end;) {
            ChunkHeader chunk;
            const ChunkRead read = ReadChunkHeader(_source, at, end, chunk);
            if (read == ChunkRead::NoRoom) break;
            if (read == ChunkRead::ReadFailed) return AviError::ReadFailed;
            if (read == ChunkRead::PastParent) return AviError::BadChunk;
            // Advanced before the chunk is looked at, so every continue below skips it whole. A
            // chunk at 100 with size 5 has its data at 108 to 113, and the next starts at 114
            // after the pad byte.
            at = chunk.Next();

            if (chunk.id == FourCC("LIST")) {
                std::uint32_t type = 0;
                // Without 4 bytes of data the type read below would leave the chunk. Such a list,
                // or one met at depth 4, is skipped and does not fail the scan.
                if (chunk.size < 4 || depth >= kMaxListDepth) continue;
                if (!ReadU32At(_source, chunk.DataOffset(), type)) return AviError::ReadFailed;
                if (type != FourCC("rec ")) continue;
                if (const AviError error = ScanList(chunk.DataOffset() + 4, chunk.DataEnd(), depth + 1);
                    error != AviError::None) {
                    return error;
                }
                continue;
            }
            switch (ClassifyChunk(chunk.id, _videoNumber, _audioNumber)) {
                case ChunkStream::Video:
                    // The frame list lives in the stream and not in the scanner, so it is empty
                    // just once over all lists: a later 'movi' list does not start with a key
                    // frame.
                    AppendVideoChunk(*_video, ChunkSpan{chunk.DataOffset(), chunk.size, _video->frames.empty()});
                    break;
                case ChunkStream::Audio: AppendAudioChunk(*_audio, ChunkSpan{chunk.DataOffset(), chunk.size}); break;
                case ChunkStream::None: break;
            }
        }
        return AviError::None;
    }

private:
    ByteSource& _source;
    AviVideoStream* _video;
    AviAudioStream* _audio;
    std::optional<unsigned> _videoNumber;
    std::optional<unsigned> _audioNumber;
};

}  // namespace

AviError ScanMoviLists(ByteSource& source, const MoviLists& movi, AviVideoStream* video, AviAudioStream* audio) {
    MoviScanner scanner(source, video, audio);
    for (const MoviList& list : movi.lists) {
        if (const AviError error = scanner.ScanList(list.FirstChunk(), list.end, 0); error != AviError::None) {
            return error;
        }
    }
    return AviError::None;
}

}  // namespace kestrom::examples::avi
