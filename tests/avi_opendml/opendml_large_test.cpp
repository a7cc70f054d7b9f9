// Files past the AVI 1.0 limit. A job of more than 4 GB is written into a
// sparse in-memory sink, checked chunk by chunk and read back through the
// reader with 64-bit offsets; natively, a file of a few hundred MB written
// to disk is read by Debian's ffprobe, a reader nobody here wrote.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "avi_file.hpp"
#include "avi_writer.hpp"
#include "avi_writer/memory_sinks.hpp"
#include "avi_writer/opendml_layout.hpp"
#include "byte_source.hpp"

namespace {

namespace in = kestrom::examples::avi;
namespace out = kestrom::examples::avi_output;
using Bytes = std::vector<std::uint8_t>;

// The reader's view of what the sparse sink holds.
class SparseSource final : public in::ByteSource {
public:
    // Keeps only a reference, so the sink must outlive this source and the file that owns it; the
    // test declares the sink before both.
    explicit SparseSource(const out::testing::SparseSink& sink) : _sink(sink) {}
    std::uint64_t Size() const override { return _sink.Size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) override { return _sink.Read(offset, bytes); }

private:
    const out::testing::SparseSink& _sink;
};

// One value fills a whole frame, which lets the sparse sink keep it as a run. 37 is odd, so 256
// frames in a row all differ: frame 0 is 11, frame 1 is 48, and frame 7 is 270 - 256 = 14.
std::uint8_t FrameFill(std::uint32_t n) { return static_cast<std::uint8_t>(n * 37 + 11); }

// The bytes climb by 5 and start at n, so audio that is shifted or swapped with a neighbour's
// shows up: for n = 2 they run 2, 7, 12 and so on, modulo 256.
Bytes AudioAfter(std::uint32_t n, std::size_t bytes) {
    Bytes audio(bytes);
    for (std::size_t i = 0; i < bytes; ++i) audio[i] = static_cast<std::uint8_t>(n + i * 5);
    return audio;
}

TEST(PastFourGigabytes, AJobIsWrittenAsOpenDmlAndReadsBackWhole) {
    // 1080p BGR frames of 6 MB: 700 of them are 4.35 GB.
    constexpr out::AviVideoFormat kVideo{.width = 1920, .height = 1080, .rate = 25, .scale = 1};
    constexpr out::AviAudioFormat kAudio{.sampleRate = 8000, .channels = 1, .bitsPerSample = 16};
    // At 1920 * 3 * 1080 = 6,220,800 bytes a frame this makes 4,354,560,000 bytes, past 2^32 =
    // 4,294,967,296. Below 691 frames the video alone no longer crosses that limit.
    constexpr std::uint32_t kFrames = 700;
    // 8000 samples a second at 25 frames a second are 320 samples a frame, of 2 bytes each.
    constexpr std::size_t kAudioBytes = 320 * 2;  // one frame's audio
    const std::size_t frameBytes = static_cast<std::size_t>(out::VideoFrameBytes(kVideo));

    out::testing::SparseSink sink;
    {
        // No part size is passed, so the writer's default applies; the walker below checks the
        // parts against kAvi1MaxFileSize. The block ends the writer and its 6 MB frame buffer
        // before anything is read back.
        out::AviWriter writer(sink, out::AviStreams{kVideo, kAudio});
        ASSERT_EQ(writer.Start(), out::AviStatus::Ok);
        Bytes frame(frameBytes);
        for (std::uint32_t n = 0; n < kFrames; ++n) {
            std::fill(frame.begin(), frame.end(), FrameFill(n));
            ASSERT_EQ(writer.AddVideoFrame(frame, n % 5 == 0), out::AviStatus::Ok) << n;
            ASSERT_EQ(writer.AddAudio(AudioAfter(n, kAudioBytes)), out::AviStatus::Ok) << n;
        }
        ASSERT_EQ(writer.Finish(), out::AviStatus::Ok);
        // 4,354,560,000 / 1,073,741,824 is about 4.06, so four full parts cannot hold the frames.
        EXPECT_EQ(writer.RiffParts(), 5u) << "4.35 GB in parts of at most 1 GiB";
    }
    ASSERT_GT(sink.Size(), std::uint64_t{1} << 32);
    // The audio, 700 * 640 = 448,000 bytes, does not compress to runs; the rest of the 8 MiB is
    // room for headers and indexes.
    EXPECT_LT(sink.KeptBytes(), std::size_t{8} << 20) << "the frames are runs, not bytes";

    // The walker reads the sink directly, without AviFile, so a mistake shared by writer and
    // reader cannot hide here.
    out::testing::OpenDmlWalker([&](std::uint64_t at, std::span<std::uint8_t> bytes) { return sink.Read(at, bytes); },
                                sink.Size())
        .Check({.partSize = out::kAvi1MaxFileSize,
                .videoFrames = kFrames,
                .audioSamples = kFrames * 320,
                .audioBlockAlign = 2,
                .keyFrame = [](std::uint32_t n) { return n % 5 == 0; },
                .videoId = "00db",
                .audioId = "01wb"});
    // A fatal assertion inside a called function leaves only that function, so the test has to
    // stop itself here.
    if (HasFatalFailure()) return;

    in::AviOpenResult opened = in::AviFile::Open(std::make_unique<SparseSource>(sink));
    ASSERT_TRUE(opened.file) << ToString(opened.error);
    in::AviFile& file = *opened.file;
    EXPECT_EQ(file.VideoIndexKind(), in::AviIndexKind::OpenDml);
    EXPECT_EQ(file.RiffParts(), 5u);
    EXPECT_EQ(file.DeclaredTotalFrames(), kFrames);
    // Fatal, because back() below needs a frame and the read loop indexes up to kFrames.
    ASSERT_EQ(file.Video()->frames.size(), kFrames);
    // Frame 699 starts after 699 * 6,220,800 = 4,348,339,200 bytes of earlier frames, so an offset
    // cut to 32 bits would fail this.
    EXPECT_GT(file.Video()->frames.back().offset, std::uint64_t{1} << 32) << "the last frames lie past 4 GB";

    Bytes frame(frameBytes);
    for (std::uint32_t n = 0; n < kFrames; ++n) {
        ASSERT_EQ(file.ReadFrame(n, frame), frameBytes) << n;
        EXPECT_EQ(file.IsKeyFrame(n), n % 5 == 0) << n;
        // Every byte of every tenth frame; the ends of the others.
        const bool whole = n % 10 == 0;
        // Comparing 70 of the 700 frames in full keeps the run short; first and last byte still
        // catch a frame read from the wrong place.
        const bool same = whole ? std::all_of(frame.begin(), frame.end(), [&](std::uint8_t b) { return b == FrameFill(n); })
                                : frame.front() == FrameFill(n) && frame.back() == FrameFill(n);
        EXPECT_TRUE(same) << "frame " << n;
    }
    Bytes audio(static_cast<std::size_t>(file.Audio()->totalBytes));
    // A single call has to join 700 chunks spread over five parts into one run of bytes, where the
    // audio of frame n starts at n * 640.
    ASSERT_EQ(file.ReadAudio(0, audio), kFrames * kAudioBytes);
    for (std::uint32_t n = 0; n < kFrames; ++n) {
        const Bytes expected = AudioAfter(n, kAudioBytes);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), audio.begin() + std::ptrdiff_t(n) * kAudioBytes)) << n;
    }
}

#if defined(KESTROM_FFPROBE) && defined(KESTROM_FFMPEG)

// A sink over a file on disk.
class DiskSink final : public out::ByteSink {
public:
    // A failed open leaves _file null instead of throwing, so callers check Open() before the
    // first write.
    explicit DiskSink(const std::string& path) : _file(std::fopen(path.c_str(), "wb")) {}
    // Closes the file when a failed assertion leaves the test before Close() is reached.
    ~DiskSink() override {
        if (_file) std::fclose(_file);
    }
    bool Open() const { return _file != nullptr; }
    bool Append(std::span<const std::uint8_t> bytes) override {
        return std::fwrite(bytes.data(), 1, bytes.size(), _file) == bytes.size();
    }
    // Seeks back to the end after patching, because Append writes at the current position and
    // would otherwise overwrite what follows the patch.
    bool Overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        return fseeko(_file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fwrite(bytes.data(), 1, bytes.size(), _file) == bytes.size() && fseeko(_file, 0, SEEK_END) == 0;
    }
    bool Close() {
        // fclose flushes the buffer, so a write error may surface only here; that is why its
        // result is returned.
        const bool closed = std::fclose(_file) == 0;
        // Nulled so that the destructor does not close the handle a second time.
        _file = nullptr;
        return closed;
    }

private:
    std::FILE* _file;
};

// Runs the command through the shell and gathers its standard output in pieces of up to 255
// characters. Trailing line ends are cut so that the result compares equal to a plain number; if
// the pipe cannot be opened the result is empty.
std::string RunCommand(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe)) output += buffer;
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

// Parts of 64 MiB, so that 300 MB make an OpenDML file of five parts.
TEST(WrittenOpenDml, FfprobeCountsEveryFrameAndSample) {
    const std::string path = std::string(KESTROM_SCRATCH_DIR) + "/opendml_for_ffprobe.avi";
    constexpr out::AviVideoFormat kVideo{.width = 320, .height = 240, .rate = 30000, .scale = 1001};
    constexpr out::AviAudioFormat kAudio{.sampleRate = 48000, .channels = 2, .bitsPerSample = 16};
    // 1300 frames of 230,400 bytes and 1300 audio chunks of 6,404 bytes make 307,845,200 bytes,
    // about 4.6 parts of 64 MiB, hence the five parts expected below.
    constexpr std::uint32_t kFrames = 1300;
    std::uint32_t samples = 0;
    {
        DiskSink sink(path);
        ASSERT_TRUE(sink.Open()) << path;
        out::AviWriter writer(sink, out::AviStreams{kVideo, kAudio}, 64u << 20);
        ASSERT_EQ(writer.Start(), out::AviStatus::Ok);
        Bytes frame(static_cast<std::size_t>(out::VideoFrameBytes(kVideo)));
        // 1601 stereo samples of 4 bytes, close to the 48000 * 1001 / 30000 = 1601.6 that one
        // frame lasts. The content is constant, as only the amount is checked.
        const Bytes audio(1601 * 4, 0x10);
        for (std::uint32_t n = 0; n < kFrames; ++n) {
            std::fill(frame.begin(), frame.end(), FrameFill(n));
            ASSERT_EQ(writer.AddVideoFrame(frame, true), out::AviStatus::Ok);
            ASSERT_EQ(writer.AddAudio(audio), out::AviStatus::Ok);
            samples += 1601;
        }
        ASSERT_EQ(writer.Finish(), out::AviStatus::Ok);
        EXPECT_EQ(writer.RiffParts(), 5u);
        // Must come before ffprobe runs: until the close, the end of the file may still sit in the
        // stdio buffer.
        ASSERT_TRUE(sink.Close());
    }
    // Frames counted packet by packet through every part's index.
    EXPECT_EQ(RunCommand(std::string(KESTROM_FFPROBE) +
                         " -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets"
                         " -of csv=p=0 " + path),
              std::to_string(kFrames));
    // The last frame lies in the last part, whole: "size,position".
    const std::string last = RunCommand(std::string(KESTROM_FFPROBE) +
                                        " -v error -select_streams v:0 -show_entries packet=size,pos -of csv=p=0 " +
                                        path + " | tail -n 1");
    EXPECT_EQ(last.substr(0, last.find(',')), std::to_string(out::VideoFrameBytes(kVideo))) << last;
    // Four full parts end near 4 * 64 MiB = 268,435,456, so a larger position puts the frame in
    // the fifth.
    EXPECT_GT(std::stoull(last.substr(last.find(',') + 1)), std::uint64_t{4} * (64u << 20)) << last;
    // Every audio sample, decoded.
    EXPECT_EQ(RunCommand(std::string(KESTROM_FFMPEG) + " -v error -i " + path + " -map 0:a -f s16le - | wc -c"),
              std::to_string(std::uint64_t{samples} * 4));
    // Failed EXPECTs still get here and the file goes; a failed ASSERT returns earlier and leaves
    // it on disk.
    std::remove(path.c_str());
}

#endif

}  // namespace
