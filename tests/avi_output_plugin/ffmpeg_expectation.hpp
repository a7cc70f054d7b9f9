#pragma once

// What Debian's ffprobe and ffmpeg must read from an AVI file a test wrote.
// Tests run inside Wine and cannot start host programs, so they leave the
// expectation beside the file (<name>.expect, <name>.video, <name>.audio in
// the current folder) and check_with_ffmpeg.sh compares after the run.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrom::examples::avi_output::testing {

struct FfmpegExpectation {
    std::string name{};  // the file is <name>.avi in the current folder

    bool video = false;
    std::string pixFmt{};  // ffmpeg's name, also the format the frames are decoded to
    int width = 0;
    int height = 0;
    int frames = 0;
    int tolerance = 0;  // largest difference allowed per decoded byte
    std::vector<std::uint8_t> videoBytes{};  // every frame, decoded to pixFmt

    bool audio = false;
    std::string audioCodec{};   // e.g. pcm_s16le
    std::string audioFormat{};  // the raw format ffmpeg writes it as, e.g. s16le
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::uint8_t> audioBytes{};
};

inline bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Writes the three files; false when one cannot be written.
inline bool WriteFfmpegExpectation(const FfmpegExpectation& e) {
    std::string text;
    auto line = [&text](const std::string& key, const std::string& value) { text += key + "=" + value + "\n"; };
    line("VIDEO", e.video ? "1" : "0");
    if (e.video) {
        line("PIX_FMT", e.pixFmt);
        line("WIDTH", std::to_string(e.width));
        line("HEIGHT", std::to_string(e.height));
        line("FRAMES", std::to_string(e.frames));
        line("TOLERANCE", std::to_string(e.tolerance));
    }
    line("AUDIO", e.audio ? "1" : "0");
    if (e.audio) {
        line("AUDIO_CODEC", e.audioCodec);
        line("AUDIO_FORMAT", e.audioFormat);
        line("SAMPLE_RATE", std::to_string(e.sampleRate));
        line("CHANNELS", std::to_string(e.channels));
    }
    return WriteBytes(e.name + ".expect", std::vector<std::uint8_t>(text.begin(), text.end())) &&
           (!e.video || WriteBytes(e.name + ".video", e.videoBytes)) &&
           (!e.audio || WriteBytes(e.name + ".audio", e.audioBytes));
}

}  // namespace kestrom::examples::avi_output::testing
