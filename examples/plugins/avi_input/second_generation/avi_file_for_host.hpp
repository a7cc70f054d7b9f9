#pragma once

// One media file opened by the second-generation plug-in: the file as the
// first-generation plug-in opens it, with what a second-generation host can
// take of it. Video: 24- and 32-bit RGB, YUY2 and YC48 frames pass as
// stored; everything else is decoded through the system's Video
// Compression Manager to 24- or 32-bit RGB, except uncompressed DIBs of
// other depths, which become 24-bit RGB here. Audio: 16-bit PCM and 32-bit
// float pass as stored, other depths are converted (audio_conversion.hpp).
// The plug-in's INPUT_HANDLE points to one of these.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio_conversion.hpp"
#include "decoded_video.hpp"
#include "dib_to_bgr24.hpp"
#include "open_avi_file.hpp"

namespace kestrom::examples::avi {

class AviFileForHost {
public:
    // Empty when the file does not open, or has neither video nor audio the
    // host can take.
    static std::unique_ptr<AviFileForHost> Open(const wchar_t* path);

    bool HasVideo() const { return !_videoFormat.empty(); }
    bool HasAudio() const { return _audio.has_value(); }
    FrameRate VideoRate() const { return _open->frameRate; }
    std::int32_t FrameCount() const;
    std::int32_t AudioSampleCount() const;
    // BITMAPINFOHEADER (40 bytes) and WAVEFORMATEX (18 bytes) as declared.
    // The host's record points into them: kept here, never changed after open.
    std::vector<std::uint8_t>& VideoFormat() { return _videoFormat; }
    std::vector<std::uint8_t>& AudioFormat() { return _audioFormat; }

    // Frame n into `out`, which holds the declared frame's bytes; returns the
    // bytes written, 0 when the frame cannot be delivered.
    std::uint32_t ReadVideo(std::size_t n, std::span<std::uint8_t> out);
    // `length` sample frames from `start` into `out` (length x nBlockAlign
    // of the declared format); returns the frames written.
    std::uint64_t ReadAudio(std::uint64_t start, std::uint64_t length, std::span<std::uint8_t> out);

private:
    explicit AviFileForHost(std::unique_ptr<OpenAviFile> open) : _open(std::move(open)) {}
    void DescribeVideo();

    std::unique_ptr<OpenAviFile> _open;
    std::vector<std::uint8_t> _videoFormat;     // empty: no video for the host
    std::uint32_t _frameBytes = 0;
    std::uint32_t _storedRowBytes = 0;          // a stored row without padding
    std::uint32_t _rowBytes = 0;                // a declared row
    std::optional<DecodedVideo> _decoded;       // set when frames are decoded here
    std::optional<DibToBgr24> _dib;             // set when DIB frames are converted here
    std::vector<std::uint8_t> _stored;          // a stored frame read before its copy
    std::optional<AudioConversion> _audio;
    std::vector<std::uint8_t> _audioFormat;
    std::vector<std::uint8_t> _samples;         // delivered samples before their conversion
};

}  // namespace kestrom::examples::avi
