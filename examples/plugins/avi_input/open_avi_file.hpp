#pragma once

// One media file opened by the plug-in: the parsed AVI, the formats the
// plug-in declares for it and the reader of its audio. The plug-in's
// INPUT_HANDLE points to one of these.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio_sample_reader.hpp"
#include "avi_file.hpp"
#include "host_frame_bytes.hpp"

namespace kestrom::examples::avi {

struct OpenAviFile {
    std::unique_ptr<AviFile> file;

    // Video, when the file has a usable video stream.
    bool hasVideo = false;
    FrameRate frameRate;
    std::vector<std::uint8_t> imageFormat;  // the stream's 'strf' block, see NoteDeliveredFrame
    std::uint32_t maxFrameBytes = 0;        // larger chunks are not handed to the host
    bool compressedImage = false;           // biCompression other than BI_RGB and BI_BITFIELDS

    // Audio, when the file's first audio stream can be delivered.
    std::optional<AudioSampleReader> audio;

    // Empty when the file is not an AVI this plug-in reads, or has neither a
    // usable video nor a deliverable audio stream.
    static std::unique_ptr<OpenAviFile> Open(const char* ansiPath);
    static std::unique_ptr<OpenAviFile> Open(const wchar_t* path);
    static std::unique_ptr<OpenAviFile> Open(std::unique_ptr<ByteSource> source);

    // Hosts hand imageFormat to the decompressor with each frame, and
    // decompressors take biSizeImage as the length of the data they get. For
    // compressed frames it therefore always holds the size of the chunk
    // delivered last (the largest chunk before the first), never what the
    // file claims, which could send a decompressor past the host's buffer.
    void NoteDeliveredFrame(std::uint32_t size);
};

}  // namespace kestrom::examples::avi
