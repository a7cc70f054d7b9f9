#pragma once

// What an uncompressed AVI file carries: at most one video stream and at
// most one PCM audio stream.

#include <cstdint>
#include <optional>

namespace kestrom::examples::avi_output {

enum class AviPixelFormat : std::uint32_t {
    // 24-bit BI_RGB DIB: bottom row first, rows padded to 4 bytes.
    Bgr24BottomUp = 0,
    // YUY2 (Y0 U Y1 V per pixel pair), top row first; an odd width ends
    // each row with a whole pair.
    Yuy2 = 1,
};

struct AviVideoFormat {
    std::int32_t width = 0;
    std::int32_t height = 0;
    AviPixelFormat pixelFormat = AviPixelFormat::Bgr24BottomUp;
    // Frames per second = rate / scale.
    std::uint32_t rate = 0;
    std::uint32_t scale = 0;
};

struct AviAudioFormat {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0;  // 8, 16, 24 or 32
};

struct AviStreams {
    std::optional<AviVideoFormat> video;
    std::optional<AviAudioFormat> audio;
};

// AVI 1.0 readers cope with files up to 1 GiB; the writer goes on past it in
// OpenDML parts of at most this size.
inline constexpr std::uint64_t kAvi1MaxFileSize = std::uint64_t{1} << 30;

// Bytes of one video frame, or 0 when the format is unusable (a size not
// positive, or a frame that would not fit an AVI 1.0 file).
std::uint64_t VideoFrameBytes(const AviVideoFormat& format);
// Bytes of one sample frame (all channels), or 0 when the format is unusable.
std::uint32_t AudioBlockAlign(const AviAudioFormat& format);

// True when the streams can be written: at least one stream, every size
// and rate positive, bit depths 8/16/24/32.
bool StreamsAreValid(const AviStreams& streams);

}  // namespace kestrom::examples::avi_output
