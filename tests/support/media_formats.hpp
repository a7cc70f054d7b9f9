/*
 * Builds bitmap and wave headers and writes them, with the media bytes, into a test plug-in's
 * control record. The Declare functions copy the headers, but the record may go on pointing at the
 * caller's frame and sample vectors, so in process these must outlive their use and not be
 * reallocated.
 */
#pragma once

// Builders for the format blocks a test plug-in declares.

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "plugins/test_input_control.hpp"
#include "support/shared_control_mapping.hpp"

namespace kestrom::aviutl::plugins::testing {

// Fields not set here, such as biSizeImage and biClrUsed, stay zero.
inline BITMAPINFOHEADER MakeBitmapHeader(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                         std::uint32_t compression) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = compression;
    return header;
}

// Declares a video stream with `header` followed by `extra` bytes (masks or
// palette) and frames served from `frames`.
inline void DeclareVideo(TestInputControl& c, const BITMAPINFOHEADER& header, const std::vector<std::uint8_t>& extra,
                         const std::vector<std::uint8_t>& frames, std::int32_t frameBytes) {
    // Or-ing the bit in lets video and audio be declared in either order on one record, giving 3
    // for both.
    c.mediaTypeFlags |= 1;
    c.provideImageFormat = true;
    std::memcpy(c.imageFormat, &header, sizeof header);
    if (!extra.empty()) std::memcpy(c.imageFormat + sizeof header, extra.data(), extra.size());
    c.imageFormatSize = static_cast<std::int32_t>(sizeof header + extra.size());
    c.frameData = TestBytes(c, frames.data(), frames.size());
    c.frameBytes = frameBytes;
    c.frameStride = frameBytes;
    // A trailing partial frame is not counted: 1536 bytes at 384 per frame give 4. A frameBytes of
    // zero gives no frames instead of a division by zero.
    c.frameCountStored = frameBytes > 0 ? static_cast<std::int32_t>(frames.size() / frameBytes) : 0;
    c.frameCount = c.frameCountStored;
}

inline WAVEFORMATEX MakePcmFormat(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    // Needs nBlockAlign set first: 44100 Hz at 4 bytes gives 176400.
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

inline void DeclareAudio(TestInputControl& c, const WAVEFORMATEX& format, const std::vector<std::uint8_t>& samples) {
    c.mediaTypeFlags |= 2;
    c.provideAudioFormat = true;
    std::memcpy(c.audioFormat, &format, sizeof format);
    c.audioData = TestBytes(c, samples.data(), samples.size());
    c.audioBlockAlign = format.nBlockAlign;
    // One sample spans all channels, so nBlockAlign must not be zero.
    c.audioSamplesStored = static_cast<std::int32_t>(samples.size() / format.nBlockAlign);
    c.audioSampleCount = c.audioSamplesStored;
}

}  // namespace kestrom::aviutl::plugins::testing
