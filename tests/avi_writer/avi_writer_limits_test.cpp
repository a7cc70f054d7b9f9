// What the AVI writer refuses: formats it cannot write, calls out of order,
// data of the wrong size, files past the AVI 1.0 size, a failing sink.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "avi_writer.hpp"
#include "avi_writer/memory_sinks.hpp"
#include "avi_writer/written_avi.hpp"

namespace {

using namespace kestrom::examples::avi_output;
using namespace kestrom::examples::avi_output::testing;

constexpr AviVideoFormat kBgr8x8{.width = 8, .height = 8, .pixelFormat = AviPixelFormat::Bgr24BottomUp,
                                 .rate = 30, .scale = 1};
constexpr std::size_t kBgr8x8Bytes = 8 * 3 * 8;
constexpr AviAudioFormat kStereo16{.sampleRate = 48000, .channels = 2, .bitsPerSample = 16};

struct FormatCase {
    const char* name;
    AviStreams streams;
};

class AviWriterInvalidFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AviWriterInvalidFormat, StartRefusesAndWritesNothing) {
    MemorySink sink;
    AviWriter writer(sink, GetParam().streams);
    EXPECT_EQ(writer.Start(), AviStatus::InvalidFormat);
    EXPECT_TRUE(sink.bytes_.empty());
}

AviStreams Video(AviVideoFormat v) { return AviStreams{v, std::nullopt}; }
AviStreams Audio(AviAudioFormat a) { return AviStreams{std::nullopt, a}; }

INSTANTIATE_TEST_SUITE_P(
    Formats, AviWriterInvalidFormat,
    ::testing::Values(
        FormatCase{"NoStream", AviStreams{}},
        FormatCase{"ZeroWidth", Video({.width = 0, .height = 8, .rate = 30, .scale = 1})},
        FormatCase{"NegativeHeight", Video({.width = 8, .height = -8, .rate = 30, .scale = 1})},
        FormatCase{"ZeroRate", Video({.width = 8, .height = 8, .rate = 0, .scale = 1})},
        FormatCase{"ZeroScale", Video({.width = 8, .height = 8, .rate = 30, .scale = 0})},
        // 40000 x 40000 x 3 bytes: one frame alone is past 1 GiB.
        FormatCase{"FrameBeyondAvi1Size", Video({.width = 40000, .height = 40000, .rate = 30, .scale = 1})},
        FormatCase{"UnknownPixelFormat",
                   Video({.width = 8, .height = 8, .pixelFormat = static_cast<AviPixelFormat>(7), .rate = 30, .scale = 1})},
        FormatCase{"ZeroSampleRate", Audio({.sampleRate = 0, .channels = 2, .bitsPerSample = 16})},
        FormatCase{"ZeroChannels", Audio({.sampleRate = 48000, .channels = 0, .bitsPerSample = 16})},
        FormatCase{"TwelveBits", Audio({.sampleRate = 48000, .channels = 2, .bitsPerSample = 12})},
        // 65535 channels of 32 bits: a block size WAVEFORMATEX cannot hold.
        FormatCase{"BlockBeyond16Bits", Audio({.sampleRate = 48000, .channels = 65535, .bitsPerSample = 32})},
        FormatCase{"BytesPerSecondBeyond32Bits", Audio({.sampleRate = 0x7FFFFFFF, .channels = 2, .bitsPerSample = 16})},
        FormatCase{"GoodVideoBadAudio",
                   AviStreams{kBgr8x8, AviAudioFormat{.sampleRate = 48000, .channels = 2, .bitsPerSample = 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AviWriterUsage, CallsOutOfOrderOrOfTheWrongKindOrSizeAreRefused) {
    MemorySink sink;
    AviWriter writer(sink, AviStreams{kBgr8x8, std::nullopt});
    const std::vector<std::uint8_t> frame(kBgr8x8Bytes);
    EXPECT_EQ(writer.AddVideoFrame(frame, true), AviStatus::WrongState) << "before Start";
    EXPECT_EQ(writer.Finish(), AviStatus::WrongState) << "before Start";
    ASSERT_EQ(writer.Start(), AviStatus::Ok);
    EXPECT_EQ(writer.Start(), AviStatus::WrongState) << "Start twice";
    EXPECT_EQ(writer.AddVideoFrame(std::vector<std::uint8_t>(kBgr8x8Bytes - 1), true), AviStatus::WrongSize);
    EXPECT_EQ(writer.AddVideoFrame(std::vector<std::uint8_t>(kBgr8x8Bytes + 4), true), AviStatus::WrongSize);
    EXPECT_EQ(writer.AddAudio(std::vector<std::uint8_t>(4)), AviStatus::NoSuchStream);
    ASSERT_EQ(writer.AddVideoFrame(frame, true), AviStatus::Ok);
    ASSERT_EQ(writer.Finish(), AviStatus::Ok);
    EXPECT_EQ(writer.AddVideoFrame(frame, true), AviStatus::WrongState) << "after Finish";
    EXPECT_EQ(writer.Finish(), AviStatus::WrongState) << "Finish twice";
    EXPECT_EQ(writer.VideoFramesWritten(), 1u) << "refused frames are not counted";

    MemorySink audioSink;
    AviWriter audioOnly(audioSink, AviStreams{std::nullopt, kStereo16});
    ASSERT_EQ(audioOnly.Start(), AviStatus::Ok);
    EXPECT_EQ(audioOnly.AddVideoFrame(frame, true), AviStatus::NoSuchStream);
    EXPECT_EQ(audioOnly.AddAudio(std::vector<std::uint8_t>(6)), AviStatus::WrongSize) << "half a sample frame";
}

// Size of the finished file with `frames` 8x8 frames and nothing else.
std::uint64_t FinishedSizeWithFrames(std::uint32_t frames) {
    MemorySink sink;
    AviWriter writer(sink, AviStreams{kBgr8x8, std::nullopt});
    const std::vector<std::uint8_t> frame(kBgr8x8Bytes);
    EXPECT_EQ(writer.Start(), AviStatus::Ok);
    for (std::uint32_t i = 0; i < frames; ++i) EXPECT_EQ(writer.AddVideoFrame(frame, true), AviStatus::Ok);
    EXPECT_EQ(writer.Finish(), AviStatus::Ok);
    return sink.bytes_.size();
}

// The limit counts the finished file, the index included: with a limit of
// exactly the size of N frames, N fit and frame N+1 is refused; one byte
// less and frame N is refused, because its index entry would not fit.
TEST(AviWriterSizeLimit, RefusesTheChunkThatWouldTakeTheFinishedFilePastTheLimit) {
    constexpr std::uint32_t kFrames = 5;
    const std::uint64_t exactSize = FinishedSizeWithFrames(kFrames);
    EXPECT_EQ(exactSize - FinishedSizeWithFrames(kFrames - 1), 8 + kBgr8x8Bytes + 16) << "chunk plus index entry";

    for (const std::uint64_t limit : {exactSize, exactSize - 1}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const std::uint32_t fitting = limit == exactSize ? kFrames : kFrames - 1;
        const std::vector<std::uint8_t> frame(kBgr8x8Bytes, 0x5A);
        MemorySink videoSink;
        AviWriter video(videoSink, AviStreams{kBgr8x8, std::nullopt}, limit);
        ASSERT_EQ(video.Start(), AviStatus::Ok);
        for (std::uint32_t i = 0; i < fitting; ++i) ASSERT_EQ(video.AddVideoFrame(frame, true), AviStatus::Ok);
        const std::uint64_t before = video.BytesWritten();
        EXPECT_EQ(video.AddVideoFrame(frame, true), AviStatus::TooLarge);
        EXPECT_EQ(video.BytesWritten(), before) << "a refused frame writes nothing";
        EXPECT_EQ(videoSink.bytes_.size(), before);
        ASSERT_EQ(video.Finish(), AviStatus::Ok) << "the frames that fitted still make a file";
        EXPECT_LE(videoSink.bytes_.size(), limit);

        const WrittenAvi avi(std::move(videoSink.bytes_));
        ExpectWellFormed(avi);
        if (HasFatalFailure()) return;
        EXPECT_EQ(ReadU32(avi.Avih().data, 16), fitting);
        EXPECT_EQ(avi.Movi().children.size(), fitting);
    }
}

TEST(AviWriterSizeLimit, DefaultLimitStopsAtOneGibibyte) {
    CountingSink sink;
    AviWriter writer(sink, AviStreams{AviVideoFormat{.width = 1024, .height = 256, .rate = 30, .scale = 1},
                                      std::nullopt});
    const std::vector<std::uint8_t> frame(1024 * 3 * 256);
    ASSERT_EQ(writer.Start(), AviStatus::Ok);
    AviStatus status = AviStatus::Ok;
    std::uint32_t frames = 0;
    while ((status = writer.AddVideoFrame(frame, true)) == AviStatus::Ok) ++frames;
    EXPECT_EQ(status, AviStatus::TooLarge);
    ASSERT_EQ(writer.Finish(), AviStatus::Ok);
    EXPECT_LE(sink.size_, kAvi1MaxFileSize);
    EXPECT_GT(sink.size_ + frame.size() + 8 + 16, kAvi1MaxFileSize) << "refused only when the next frame does not fit";
    EXPECT_EQ(frames, writer.VideoFramesWritten());
}

TEST(AviWriterSizeLimit, LimitAboveAvi1SizeIsLoweredToIt) {
    CountingSink sink;
    AviWriter writer(sink, AviStreams{std::nullopt, kStereo16}, std::uint64_t{4} << 30);
    const std::vector<std::uint8_t> block(64 << 20);  // 64 MiB of audio per chunk
    ASSERT_EQ(writer.Start(), AviStatus::Ok);
    while (writer.AddAudio(block) == AviStatus::Ok) {
    }
    ASSERT_EQ(writer.Finish(), AviStatus::Ok);
    EXPECT_LE(sink.size_, kAvi1MaxFileSize);
}

// A sink failure ruins the file for good: every later call reports it, and
// Finish does not pretend to have written a file.
TEST(AviWriterSinkFailure, IsReportedByTheFailingCallAndEveryCallAfterIt) {
    // Appends: 0 RIFF header, 1 headers, 2 movi list, 3 and 4 the first
    // frame's chunk header and data, then the index.
    for (int failAt : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE("append " + std::to_string(failAt) + " fails");
        FailingSink sink(failAt);
        AviWriter writer(sink, AviStreams{kBgr8x8, std::nullopt});
        const std::vector<std::uint8_t> frame(kBgr8x8Bytes);
        AviStatus status = writer.Start();
        if (status == AviStatus::Ok) status = writer.AddVideoFrame(frame, true);
        if (status == AviStatus::Ok) status = writer.Finish();
        EXPECT_EQ(status, AviStatus::SinkFailed);
        EXPECT_EQ(writer.AddVideoFrame(frame, true), AviStatus::SinkFailed);
        EXPECT_EQ(writer.Finish(), AviStatus::SinkFailed);
    }
}

}  // namespace
