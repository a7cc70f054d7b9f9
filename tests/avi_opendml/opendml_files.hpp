#pragma once

// Written OpenDML files for the reader: made by the AVI output plug-in's
// writer with a small part size, so that a few frames already spread over
// several RIFF parts, held in memory and opened as a byte source.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "avi_file.hpp"
#include "avi_writer.hpp"
#include "avi_writer/memory_sinks.hpp"
#include "byte_source.hpp"

namespace opendml_test {

namespace in = kestrom::examples::avi;
namespace out = kestrom::examples::avi_output;
using Bytes = std::vector<std::uint8_t>;

// Frames of 3 KiB, so that parts of a few KiB hold a few frames each.
inline constexpr out::AviVideoFormat kVideo{.width = 32, .height = 32, .pixelFormat = out::AviPixelFormat::Bgr24BottomUp,
                                            .rate = 25, .scale = 1};
inline constexpr std::size_t kFrameBytes = 32 * 3 * 32;
inline constexpr out::AviAudioFormat kAudio{.sampleRate = 8000, .channels = 1, .bitsPerSample = 16};

inline Bytes FrameContent(std::uint32_t n) {
    Bytes frame(kFrameBytes);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(n * 31 + i);
    return frame;
}

// Audio after frame n: n % 3 + 1 samples, so chunk sizes vary.
inline Bytes AudioContent(std::uint32_t n) {
    Bytes audio(2 * (n % 3 + 1));
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<std::uint8_t>(n * 7 + i + 100);
    return audio;
}

inline bool IsKey(std::uint32_t n) { return n % 4 == 0; }

// `frames` frames with audio after each, in parts of `partSize` bytes.
inline Bytes WriteFile(std::uint32_t frames, std::uint64_t partSize, bool withAudio = true) {
    out::testing::MemorySink sink;
    out::AviWriter writer(sink, out::AviStreams{kVideo, withAudio ? std::optional(kAudio) : std::nullopt}, partSize);
    if (writer.Start() != out::AviStatus::Ok) return {};
    for (std::uint32_t n = 0; n < frames; ++n) {
        if (writer.AddVideoFrame(FrameContent(n), IsKey(n)) != out::AviStatus::Ok) return {};
        if (withAudio && writer.AddAudio(AudioContent(n)) != out::AviStatus::Ok) return {};
    }
    if (writer.Finish() != out::AviStatus::Ok) return {};
    return std::move(sink.bytes_);
}

inline in::AviOpenResult OpenBytes(Bytes bytes) {
    return in::AviFile::Open(std::make_unique<in::MemoryByteSource>(std::move(bytes)));
}

inline std::uint32_t U32At(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline void SetU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Positions of every chunk header with this id (a linear search of the
// bytes, enough for the small files here; ids are 4 letters no frame holds).
inline std::vector<std::size_t> FindAll(const Bytes& b, const char* id) {
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at + 8 <= b.size(); ++at) {
        if (std::memcmp(&b[at], id, 4) == 0) found.push_back(at);
    }
    return found;
}

// Renames chunks, which readers then skip: the way to take an index out of
// a file without moving anything after it.
inline void Rename(Bytes& b, const char* from) {
    for (std::size_t at : FindAll(b, from)) std::memcpy(&b[at], "JUNK", 4);
}

// Every frame's bytes and every audio byte, as the reader gives them.
struct ReadBack {
    std::vector<Bytes> frames;
    std::vector<bool> keys;
    Bytes audio;
};

inline ReadBack ReadAll(in::AviFile& file) {
    ReadBack r;
    if (file.Video()) {
        for (std::size_t n = 0; n < file.Video()->frames.size(); ++n) {
            Bytes frame(file.FrameSize(n).value_or(0));
            if (!frame.empty()) file.ReadFrame(n, frame);
            r.frames.push_back(std::move(frame));
            r.keys.push_back(file.IsKeyFrame(n));
        }
    }
    if (file.Audio()) {
        r.audio.resize(static_cast<std::size_t>(file.Audio()->totalBytes));
        r.audio.resize(file.ReadAudio(0, r.audio));
    }
    return r;
}

}  // namespace opendml_test
