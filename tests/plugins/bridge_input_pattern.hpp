#pragma once

// The scripted input plug-in used through host processes: what it does is
// written in the name of the file it opens, so that a test in another
// process can steer it without sharing memory with it. A name is
//   bridge-<format>-<width>x<height>-<frames>-<behaviour>.tst
// with format yuy2, rgb24 (bottom-up) or rgb32 (bottom-up), and behaviour
// none, crashopen, crashread, hangread, exitread, crashaudio, slow (the open
// and the first frame read each take kBridgeSlowMilliseconds, as a reader
// indexing a large file does) or freezeread (a frame read stops every
// thread of the process for good). Frames and audio follow the patterns
// below, which tests recompute.

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kestrom::aviutl::plugins::testing {

enum class BridgeFormat { Yuy2, Rgb24, Rgb32 };
enum class BridgeBehaviour { None, CrashOpen, CrashRead, HangRead, ExitRead, CrashAudio, Slow, FreezeRead };

struct BridgeFile {
    BridgeFormat format = BridgeFormat::Yuy2;
    int width = 0;
    int height = 0;
    int frames = 0;
    BridgeBehaviour behaviour = BridgeBehaviour::None;
};

inline constexpr int kBridgeSamplesPerFrame = 1600;  // 48,000 Hz at 30 frames a second
inline constexpr unsigned kBridgeExitStatus = 7;     // what exitread exits with
inline constexpr unsigned kBridgeSlowMilliseconds = 3000;  // each slow step

// The file name part of `path` (narrow), parsed; false for any other name.
inline bool ParseBridgeFile(const char* path, BridgeFile& file) {
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    char format[16] = {};
    char behaviour[16] = {};
    if (std::sscanf(name, "bridge-%15[a-z0-9]-%dx%d-%d-%15[a-z].tst", format, &file.width, &file.height, &file.frames,
                    behaviour) != 5)
        return false;
    if (std::strcmp(format, "yuy2") == 0) file.format = BridgeFormat::Yuy2;
    else if (std::strcmp(format, "rgb24") == 0) file.format = BridgeFormat::Rgb24;
    else if (std::strcmp(format, "rgb32") == 0) file.format = BridgeFormat::Rgb32;
    else return false;
    const char* names[] = {"none", "crashopen", "crashread", "hangread", "exitread", "crashaudio", "slow", "freezeread"};
    for (int i = 0; i < 8; ++i)
        if (std::strcmp(behaviour, names[i]) == 0) {
            file.behaviour = static_cast<BridgeBehaviour>(i);
            return file.width > 0 && file.height > 0 && file.frames > 0;
        }
    return false;
}

inline int BridgeBitCount(BridgeFormat format) { return format == BridgeFormat::Rgb24 ? 24 : format == BridgeFormat::Rgb32 ? 32 : 16; }
inline std::size_t BridgeStride(const BridgeFile& file) {
    const std::size_t bits = static_cast<std::size_t>(file.width) * BridgeBitCount(file.format);
    return file.format == BridgeFormat::Yuy2 ? bits / 8 : (bits + 31) / 32 * 4;
}
inline std::size_t BridgeFrameBytes(const BridgeFile& file) { return BridgeStride(file) * file.height; }

// Byte `index` of the stored frame `frame`.
inline std::uint8_t BridgeFrameByte(int frame, std::size_t index) {
    return static_cast<std::uint8_t>(index * 7 + (index >> 9) + static_cast<std::size_t>(frame) * 13);
}
// Sample `index` of channel `channel` (16-bit stereo at 48,000 Hz).
inline std::int16_t BridgeSample(std::int64_t index, int channel) {
    return static_cast<std::int16_t>((index * 97 + channel * 5003) % 60000 - 30000);
}

}  // namespace kestrom::aviutl::plugins::testing
