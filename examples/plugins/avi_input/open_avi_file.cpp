/*
 * Opens an AVI and prepares what the plug-in's entries hand to the host: frame rate, image format
 * and size limit for video, a sample reader for audio. All overloads end in the one taking a
 * ByteSource, which parses first and then judges each stream. Video without a frame rate fails the
 * whole open, while undeliverable audio is only left out.
 */
#include "open_avi_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "acm_block_decoder.hpp"
#include "riff.hpp"
#include "win32_file_source.hpp"

namespace kestrom::examples::avi {

namespace {

constexpr std::size_t kBiCompressionAt = 16;
constexpr std::size_t kBiSizeImageAt = 20;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

}  // namespace

void OpenAviFile::NoteDeliveredFrame(std::uint32_t size) {
    // Edits the block in place, so the pointer InfoGet gave out stays valid. Uncompressed formats
    // keep their stored value.
    if (compressedImage) StoreU32(imageFormat, kBiSizeImageAt, size);
}

std::unique_ptr<OpenAviFile> OpenAviFile::Open(const char* ansiPath) { return Open(Win32FileSource::Open(ansiPath)); }

std::unique_ptr<OpenAviFile> OpenAviFile::Open(const wchar_t* path) { return Open(Win32FileSource::Open(path)); }

std::unique_ptr<OpenAviFile> OpenAviFile::Open(std::unique_ptr<ByteSource> source) {
    AviOpenResult opened = AviFile::Open(std::move(source));
    if (!opened.file) return nullptr;

    auto result = std::make_unique<OpenAviFile>();
    result->file = std::move(opened.file);
    AviFile& file = *result->file;

    if (file.Video()) {
        const std::optional<FrameRate> rate = file.VideoFrameRate();
        if (!rate) return nullptr;  // a video stream nothing can time
        result->hasVideo = true;
        result->frameRate = *rate;
        // A copy, so later size updates leave the parsed stream's format as it was.
        result->imageFormat = file.Video()->format;
        // Capped because ReadVideo returns the size as an int. For 640 x 480 at 24 bits the limit
        // is 3840 x 480 = 1843200 bytes.
        result->maxFrameBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            HostFrameBufferBytes(result->imageFormat), std::numeric_limits<std::int32_t>::max()));
        const std::uint32_t compression = LoadU32(result->imageFormat, kBiCompressionAt);
        result->compressedImage = compression != kBiRgb && compression != kBiBitfields;
        std::uint32_t largest = 0;
        for (const ChunkSpan& frame : file.Video()->frames) {
            // Frames over the limit are refused by ReadVideo, so they do not count.
            if (frame.size <= result->maxFrameBytes) largest = std::max(largest, frame.size);
        }
        // Needs compressedImage set first; without it the call does nothing.
        result->NoteDeliveredFrame(largest);
    }

    if (file.Audio()) {
        // An audio stream the plug-in cannot deliver with exact positions is
        // left out; the file still opens when it has video.
        if (std::optional<AudioLayout> layout = DescribeAudio(file.Audio()->format)) {
            std::unique_ptr<AudioBlockDecoder> decoder;
            if (layout->IsDecoded()) decoder = AcmBlockDecoder::Open(layout->storedFormat, layout->deliveredFormat);
            // A null decoder is right for audio delivered as stored; for audio that needs decoding
            // it means none could be opened.
            if (!layout->IsDecoded() || decoder) result->audio.emplace(file, std::move(*layout), std::move(decoder));
        }
    }

    if (!result->hasVideo && !result->audio) return nullptr;
    return result;
}

}  // namespace kestrom::examples::avi
