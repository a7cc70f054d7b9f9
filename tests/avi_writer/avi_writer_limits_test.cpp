// What the AVI writer refuses: formats it cannot write, calls out of order,
// data of the wrong size, chunks no RIFF part can hold, a failing sink; and
// where the file turns from AVI 1.0 into OpenDML.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "avi_writer.hpp"
#include "avi_writer/memory_sinks.hpp"
#include "avi_writer/opendml_layout.hpp"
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

// The first part keeps room for its idx1 and for the standard index it
// gets if the file goes on: with a part size of exactly N frames' AVI 1.0
// file plus that standard index, N frames stay one AVI 1.0 file and frame
// N+1 starts an 'AVIX' part; one byte less and frame N does.
TEST(AviWriterParts, TheFirstPartHoldsWhatFitsWithRoomForBothIndexes) {
    constexpr std::uint32_t kFrames = 5;
    const std::uint64_t aviSize = FinishedSizeWithFrames(kFrames);
    EXPECT_EQ(aviSize - FinishedSizeWithFrames(kFrames - 1), 8 + kBgr8x8Bytes + 16) << "chunk plus index entry";
    const std::uint64_t exactPart = aviSize + 8 + 24 + 8 * kFrames;

    for (const std::uint64_t partSize : {exactPart, exactPart - 1}) {
        SCOPED_TRACE("part size " + std::to_string(partSize));
        const std::uint32_t fitting = partSize == exactPart ? kFrames : kFrames - 1;
        const std::vector<std::uint8_t> frame(kBgr8x8Bytes, 0x5A);
        MemorySink sink;
        AviWriter writer(sink, AviStreams{kBgr8x8, std::nullopt}, partSize);
        ASSERT_EQ(writer.Start(), AviStatus::Ok);
        for (std::uint32_t i = 0; i < fitting; ++i) ASSERT_EQ(writer.AddVideoFrame(frame, true), AviStatus::Ok);
        EXPECT_EQ(writer.RiffParts(), 1u);
        ASSERT_EQ(writer.AddVideoFrame(frame, true), AviStatus::Ok);
        EXPECT_EQ(writer.RiffParts(), 2u) << "the next frame opens an AVIX part";
        ASSERT_EQ(writer.Finish(), AviStatus::Ok);
        OpenDmlWalker(
            [&](std::uint64_t at, std::span<std::uint8_t> out) {
                if (at > sink.bytes_.size() || out.size() > sink.bytes_.size() - at) return false;
                std::copy_n(sink.bytes_.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
                return true;
            },
            sink.bytes_.size())
            .Check({.partSize = partSize, .videoFrames = fitting + 1, .keyFrame = nullptr, .audioId = ""});
    }
}

// A 1 GiB AVI 1.0 file ends an AVI 1.0 reader's reach, not the job: the
// default part size is that limit, and the file goes on past it.
TEST(AviWriterParts, DefaultPartSizeIsTheAvi1Limit) {
    SparseSink sink;
    AviWriter writer(sink, AviStreams{AviVideoFormat{.width = 1024, .height = 256, .rate = 30, .scale = 1},
                                      kStereo16});
    const std::vector<std::uint8_t> frame(1024 * 3 * 256, 0x11);
    const std::vector<std::uint8_t> audio(1600 * 4, 0x22);
    ASSERT_EQ(writer.Start(), AviStatus::Ok);
    std::uint32_t frames = 0;
    while (writer.BytesWritten() < kAvi1MaxFileSize + (64u << 20)) {
        ASSERT_EQ(writer.AddVideoFrame(frame, frames % 3 == 0), AviStatus::Ok);
        ASSERT_EQ(writer.AddAudio(audio), AviStatus::Ok);
        ++frames;
    }
    ASSERT_EQ(writer.Finish(), AviStatus::Ok);
    EXPECT_EQ(writer.RiffParts(), 2u);
    OpenDmlWalker([&](std::uint64_t at, std::span<std::uint8_t> out) { return sink.Read(at, out); }, sink.Size())
        .Check({.partSize = kAvi1MaxFileSize,
                .videoFrames = frames,
                .audioSamples = frames * 1600,
                .audioBlockAlign = 4,
                .keyFrame = [](std::uint32_t n) { return n % 3 == 0; },
                .videoId = "00db",
                .audioId = "01wb"});
}

TEST(AviWriterParts, PartSizeAboveAvi1SizeIsLoweredToIt) {
    SparseSink sink;
    AviWriter writer(sink, AviStreams{std::nullopt, kStereo16}, std::uint64_t{4} << 30);
    const std::vector<std::uint8_t> block(64 << 20, 0x33);  // 64 MiB of audio per chunk
    ASSERT_EQ(writer.Start(), AviStatus::Ok);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(writer.AddAudio(block), AviStatus::Ok);
    ASSERT_EQ(writer.Finish(), AviStatus::Ok);
    EXPECT_EQ(writer.RiffParts(), 2u) << "1280 MiB in parts of at most 1 GiB";
}

// What no part can hold is refused and writes nothing: a chunk larger than
// an empty part, or a part more than the super index has entries for.
TEST(AviWriterParts, RefusesWhatNoPartCanHold) {
    MemorySink empty;
    AviWriter emptyWriter(empty, AviStreams{kBgr8x8, kStereo16});
    ASSERT_EQ(emptyWriter.Start(), AviStatus::Ok);
    ASSERT_EQ(emptyWriter.Finish(), AviStatus::Ok);
    const std::uint64_t emptyFile = empty.bytes_.size();
    MemorySink sink;
    // Room for the headers and two frames a part.
    const std::uint64_t partSize = emptyFile + 2 * (8 + kBgr8x8Bytes + 16 + 8) + 8 + 24 + 8;
    AviWriter writer(sink, AviStreams{kBgr8x8, kStereo16}, partSize);
    ASSERT_EQ(writer.Start(), AviStatus::Ok);
    const std::vector<std::uint8_t> frame(kBgr8x8Bytes, 1);
    ASSERT_EQ(writer.AddVideoFrame(frame, true), AviStatus::Ok);
    const std::uint64_t before = writer.BytesWritten();
    EXPECT_EQ(writer.AddAudio(std::vector<std::uint8_t>(partSize / 4 * 4, 0)), AviStatus::TooLarge);
    EXPECT_EQ(writer.BytesWritten(), before);
    EXPECT_EQ(sink.bytes_.size(), before);

    AviStatus status = AviStatus::Ok;
    std::uint32_t frames = 1;
    while ((status = writer.AddVideoFrame(frame, true)) == AviStatus::Ok) ++frames;
    EXPECT_EQ(status, AviStatus::TooLarge);
    EXPECT_EQ(writer.RiffParts(), kMaxSuperIndexEntries) << "every super index entry is used";
    ASSERT_EQ(writer.Finish(), AviStatus::Ok) << "the frames that fitted still make a file";
    EXPECT_EQ(writer.VideoFramesWritten(), frames);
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
