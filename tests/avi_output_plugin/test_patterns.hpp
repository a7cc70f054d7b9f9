#pragma once

// Frames and audio of known content for the AVI output tests, in the
// layouts a host hands to an output plug-in, and what a reader of the
// written file must get back.

#include <cstdint>
#include <vector>

namespace kestrom::examples::avi_output::testing {

struct Bgr {
    std::uint8_t b, g, r;
};

// The colour of pixel (x, y), top row 0, of frame n: every channel varies
// with position and frame, so a swapped channel, a flipped row or a
// repeated frame shows.
inline Bgr PatternPixel(int n, int x, int y) {
    return Bgr{static_cast<std::uint8_t>(x * 40 + n * 3 + 5), static_cast<std::uint8_t>(y * 50 + n * 7 + 1),
               static_cast<std::uint8_t>((x + y) * 20 + n * 11 + 9)};
}

inline int BgrStride(int width) { return (width * 3 + 3) / 4 * 4; }
inline int Yuy2Stride(int width) { return (width + 1) / 2 * 4; }

// Frame n as 24-bit BGR rows padded to 4 bytes, top row first when
// `bottomUp` is false. Padding bytes hold 0xEE.
inline std::vector<std::uint8_t> PatternBgrFrame(int n, int width, int height, bool bottomUp) {
    const int stride = BgrStride(width);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y) {
        const int row = bottomUp ? height - 1 - y : y;
        for (int x = 0; x < width; ++x) {
            const Bgr p = PatternPixel(n, x, y);
            std::uint8_t* at = frame.data() + static_cast<std::size_t>(row) * stride + x * 3;
            at[0] = p.b;
            at[1] = p.g;
            at[2] = p.r;
        }
    }
    return frame;
}

// Frame n as packed top-down bgr24 without padding, as ffmpeg decodes it.
inline std::vector<std::uint8_t> PatternPackedBgr(int n, int width, int height) {
    std::vector<std::uint8_t> packed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Bgr p = PatternPixel(n, x, y);
            packed.insert(packed.end(), {p.b, p.g, p.r});
        }
    }
    return packed;
}

// Frame n as YUY2 bytes of no colour meaning, top row first.
inline std::vector<std::uint8_t> PatternYuy2Frame(int n, int width, int height) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(Yuy2Stride(width)) * height);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 5 + n * 17 + 3);
    return frame;
}

// `samples` sample frames of `blockAlign` bytes; every byte differs from
// its neighbours, so a lost, repeated or shifted block shows.
inline std::vector<std::uint8_t> PatternAudio(int samples, int blockAlign) {
    std::vector<std::uint8_t> audio(static_cast<std::size_t>(samples) * blockAlign);
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<std::uint8_t>(i * 13 + i / 256 + 7);
    return audio;
}

}  // namespace kestrom::examples::avi_output::testing
