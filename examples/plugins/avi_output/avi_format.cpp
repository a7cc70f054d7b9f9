/*
 * Works out the byte size of one video frame and of one audio sample frame, with zero meaning an
 * unusable format. StreamsAreValid builds on both sizes and adds the checks on the rates, so
 * header code can divide by the rate and scale of accepted streams.
 */
#include "avi_format.hpp"

namespace kestrom::examples::avi_output {

std::uint64_t VideoFrameBytes(const AviVideoFormat& format) {
    if (format.width <= 0 || format.height <= 0) return 0;
    const auto width = static_cast<std::uint64_t>(format.width);
    const auto height = static_cast<std::uint64_t>(format.height);
    std::uint64_t stride = 0;
    switch (format.pixelFormat) {
        // Rows are rounded up to a multiple of four bytes: a width of 3 needs 9 bytes and takes
        // 12.
        case AviPixelFormat::Bgr24BottomUp: stride = (width * 3 + 3) / 4 * 4; break;
        // Rows are rounded up to whole pixel pairs of four bytes: a width of 3 takes two pairs, 8
        // bytes.
        case AviPixelFormat::Yuy2: stride = (width + 1) / 2 * 4; break;
        default: return 0;
    }
    // Both factors are below 2^34, so the product stays inside 64 bits.
    const std::uint64_t bytes = stride * height;
    return bytes <= kAvi1MaxFileSize ? bytes : 0;
}

std::uint32_t AudioBlockAlign(const AviAudioFormat& format) {
    switch (format.bitsPerSample) {
        case 8: case 16: case 24: case 32: break;
        default: return 0;
    }
    if (format.channels == 0) return 0;
    const std::uint32_t align = std::uint32_t{format.channels} * (format.bitsPerSample / 8u);
    // WAVEFORMATEX keeps the block size in 16 bits.
    return align <= 0xFFFFu ? align : 0;
}

bool StreamsAreValid(const AviStreams& streams) {
    if (!streams.video && !streams.audio) return false;
    if (streams.video) {
        const AviVideoFormat& v = *streams.video;
        if (VideoFrameBytes(v) == 0 || v.rate == 0 || v.scale == 0) return false;
    }
    if (streams.audio) {
        const AviAudioFormat& a = *streams.audio;
        if (AudioBlockAlign(a) == 0 || a.sampleRate == 0) return false;
        // nAvgBytesPerSec is 32-bit.
        if (std::uint64_t{a.sampleRate} * AudioBlockAlign(a) > 0xFFFFFFFFu) return false;
    }
    return true;
}

}  // namespace kestrom::examples::avi_output
