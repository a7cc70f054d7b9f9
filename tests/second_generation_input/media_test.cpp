// Opening files through a second-generation plug-in: the UTF-16 path as
// given, the description record zeroed before every call and its formats
// copied at once, the track protocol, time to frame, frames only inside the
// file, and calls serialised across objects unless the plug-in allows them
// at once.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "kestrom/aviutl/plugins.hpp"
#include "support/test_input2_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::TestHosting;
using kestrom::aviutl::plugins::testing::TestInput2Control;
using kestrom::aviutl::plugins::testing::TestInput2Dll;

// A 32-bit RGBA video of w x h and n frames, stored as `frames` distinct
// frames whose every byte is the frame number.
struct Video {
    std::int32_t width = 4, height = 2, count = 10;
    std::vector<std::uint8_t> pixels;

    void Describe(TestInput2Control& c, int frames = 10) {
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = -height;
        header.biBitCount = 32;
        std::memcpy(c.imageFormat, &header, sizeof header);
        c.imageFormatSize = sizeof header;
        c.provideImageFormat = true;
        c.infoFlag |= 1;
        c.n = count;
        const std::int32_t bytes = width * height * 4;
        pixels.resize(static_cast<std::size_t>(bytes) * frames);
        for (int f = 0; f < frames; ++f) std::memset(pixels.data() + f * bytes, f, bytes);
        c.frameData = TestBytes(c, pixels.data(), pixels.size());
        c.frameBytes = bytes;
        c.frameStride = bytes;
        c.framesStored = frames;
    }
};

void DescribeAudio(TestInput2Control& c) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 48000;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 192000;
    std::memcpy(c.audioFormat, &format, sizeof format);
    c.audioFormatSize = sizeof format;
    c.provideAudioFormat = true;
    c.infoFlag |= 2;
    c.audioN = 48000;
    static const std::vector<std::uint8_t> silence(48000 * 4);
    c.audioData = TestBytes(c, silence.data(), silence.size());
    c.audioSamplesStored = 48000;
    c.audioBlockAlign = 4;
}

TEST(SecondGenerationMedia, TheUtf16PathReachesThePluginUnchanged) {
    TestInput2Dll dll;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    // Characters no ANSI code page holds together, and no file behind them:
    // the plug-in gets the text as it is, no short path.
    const std::wstring path = L"C:\\動画\\テスト 한국어 ☃.mp4";
    ASSERT_TRUE(plugin.OpenMediaFile(path.c_str()));
    EXPECT_EQ(std::wstring(dll.Control().openedPath), path);
    EXPECT_EQ(plugin.MediaFilePath(), path);
    EXPECT_TRUE(plugin.IsMediaFileOpened());
    EXPECT_EQ(dll.Lines("open").back(), "open C:\\動画\\テスト 한국어 ☃.mp4");
}

// Readers built on Video for Windows call AVIFileOpen without AVIFileInit.
TEST(SecondGenerationMedia, COMIsReadyOnTheThreadThatCallsThePlugin) {
    TestInput2Dll dll;
    std::thread([&] {
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        EXPECT_TRUE(plugin.OpenMediaFile(L"a.avi"));
    }).join();
    EXPECT_TRUE(dll.Control().comReadyAtOpen);
}

TEST(SecondGenerationMedia, TheDescriptionIsZeroedBeforeEveryCallAndItsFormatsCopiedAtOnce) {
    TestInput2Dll dll;
    Video video;
    video.Describe(dll.Control());
    DescribeAudio(dll.Control());
    dll.Control().scribbleFormatsLater = true;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
        auto info = plugin.MediaFileInfo();
        EXPECT_EQ(info->InputTypes(), InputMediaFlags::Video | InputMediaFlags::Audio);
        EXPECT_EQ(info->InputImageWidth(), 4);
        EXPECT_EQ(info->InputImageHeight(), 2);
        EXPECT_EQ(info->InputImageFrameCount(), 10);
        EXPECT_EQ(info->InputImageFrameRateBase(), 30);
        EXPECT_EQ(info->InputImageFrameRateScale(), 1);
        EXPECT_EQ(info->InputAudioSampleCount(), 48000);
        // The plug-in spoilt its formats at the next call; the frame still
        // converts by the format as it was handed over.
        auto frame = plugin.ReadMediaFileImage(3);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->size(), 32u);
        EXPECT_EQ((*frame)[0], 3);
        EXPECT_NE(plugin.ReadMediaFileAudio(0, 100), nullptr);
    }
    EXPECT_EQ(dll.Count("info zeroed"), 2);
    EXPECT_EQ(dll.Count("info dirty"), 0);
}

TEST(SecondGenerationMedia, FramesOutsideTheFileAreNeverAsked) {
    TestInput2Dll dll;
    Video video;
    video.Describe(dll.Control());
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
    dll.ClearLog();
    EXPECT_EQ(plugin.ReadMediaFileImage(10), nullptr);
    EXPECT_EQ(plugin.ReadMediaFileImage(-1), nullptr);
    EXPECT_EQ(plugin.ReadMediaFileImage(0x7FFFFFFF), nullptr);
    EXPECT_TRUE(dll.Lines("video").empty());
    EXPECT_NE(plugin.ReadMediaFileImage(9), nullptr);
    EXPECT_EQ(dll.Lines("video"), (std::vector<std::string>{"video 9"}));
}

struct TrackCase {
    const char* name;
    std::int32_t videoTracks, audioTracks;
    std::int32_t videoChoice, audioChoice;
    bool opens;
    std::vector<std::string> trackCalls;
};

class SecondGenerationTracks : public ::testing::TestWithParam<TrackCase> {};

// Counted with -1, then selected for every kind that has tracks, even when
// the caller chose nothing; then described. The reader answers no formats
// until it has been told.
TEST_P(SecondGenerationTracks, AreCountedAndSelectedRightAfterOpen) {
    const TrackCase& c = GetParam();
    TestInput2Dll dll;
    Video video;
    video.Describe(dll.Control());
    DescribeAudio(dll.Control());
    dll.Control().tableFlag = 1 | 2 | 32;
    dll.Control().videoTracks = c.videoTracks;
    dll.Control().audioTracks = c.audioTracks;
    dll.Control().infoNeedsTrackSelection = true;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_EQ(plugin.OpenMediaFile(L"tracks.mkv", c.videoChoice, c.audioChoice), c.opens);
    EXPECT_EQ(dll.Lines("track"), c.trackCalls);
    if (!c.opens) {
        EXPECT_FALSE(plugin.IsMediaFileOpened());
        EXPECT_EQ(dll.Lines("close").size(), 1u);
        return;
    }
    const auto log = dll.Log();
    EXPECT_EQ(log.back(), "info zeroed");
    EXPECT_EQ(plugin.VideoTrackCount(), c.videoTracks);
    EXPECT_EQ(plugin.AudioTrackCount(), c.audioTracks);
    if (c.videoTracks > 0) {
        EXPECT_EQ(dll.Control().selectedVideoTrack, c.videoChoice);
        EXPECT_NE(plugin.ReadMediaFileImage(0), nullptr);
    }
    if (c.audioTracks > 0) {
        EXPECT_EQ(dll.Control().selectedAudioTrack, c.audioChoice);
    }
    EXPECT_TRUE(plugin.CloseMediaFile());
    EXPECT_EQ(plugin.VideoTrackCount(), 0);
    EXPECT_EQ(plugin.AudioTrackCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondGenerationTracks,
    ::testing::Values(
        TrackCase{"NothingChosenSelectsTrackZero", 2, 3, 0, 0, true,
                  {"track 0 -1", "track 0 0", "track 1 -1", "track 1 0"}},
        TrackCase{"ChosenTracks", 2, 3, 1, 2, true, {"track 0 -1", "track 0 1", "track 1 -1", "track 1 2"}},
        TrackCase{"NoVideoTracks", 0, 1, 0, 0, true, {"track 0 -1", "track 1 -1", "track 1 0"}},
        TrackCase{"VideoTrackBeyondTheFile", 2, 3, 2, 0, false, {"track 0 -1"}},
        TrackCase{"AudioTrackBeyondTheFile", 2, 3, 0, 3, false, {"track 0 -1", "track 0 0", "track 1 -1"}},
        TrackCase{"ATrackOfAKindTheFileLacks", 0, 1, 1, 0, false, {"track 0 -1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SecondGenerationMedia, WithoutTheMultiTrackFlagAFileHasOneTrackOfEachKindItDeclares) {
    TestInput2Dll dll;
    Video video;
    video.Describe(dll.Control());
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(plugin.VideoTrackCount(), 0);
    ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
    EXPECT_EQ(plugin.VideoTrackCount(), 1);
    EXPECT_EQ(plugin.AudioTrackCount(), 0);
    EXPECT_FALSE(plugin.OpenMediaFile(L"a.tst", 1, 0));
    EXPECT_FALSE(plugin.OpenMediaFile(L"a.tst", 0, 1));
    EXPECT_TRUE(dll.Lines("track").empty());
    EXPECT_THROW(plugin.OpenMediaFile(L"a.tst", -1, 0), ArgumentOutOfRangeException);
    EXPECT_THROW(plugin.OpenMediaFile(L"a.tst", 0, -1), ArgumentOutOfRangeException);
    EXPECT_THROW(plugin.OpenMediaFile(static_cast<const wchar_t*>(nullptr), 0, 0), ArgumentNullException);
}

struct TimeCase {
    const char* name;
    std::int32_t offset;        // added to floor(seconds x 15)
    std::int32_t frame;
    const char* timeCall;       // what the plug-in is asked
    const char* videoCall;      // what it then reads; null: nothing
};

class SecondGenerationTimeToFrame : public ::testing::TestWithParam<TimeCase> {};

// A variable frame rate file: frame f of the timeline is asked for as f x
// scale / rate seconds, and the frame the plug-in answers is read, kept
// inside the file.
TEST_P(SecondGenerationTimeToFrame, ReadsTheFrameThePluginAnswersForTheTime) {
    const TimeCase& c = GetParam();
    TestInput2Dll dll;
    Video video;
    video.Describe(dll.Control());
    dll.Control().infoFlag |= 16;
    dll.Control().timeToFrameRate = 15.0;
    dll.Control().timeToFrameOffset = c.offset;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"vfr.mp4"));
    dll.ClearLog();
    const auto frame = plugin.ReadMediaFileImage(c.frame);
    EXPECT_EQ(dll.Lines("time"), std::vector<std::string>{c.timeCall});
    if (c.videoCall == nullptr) {
        EXPECT_EQ(frame, nullptr);
        EXPECT_TRUE(dll.Lines("video").empty());
    } else {
        EXPECT_NE(frame, nullptr);
        EXPECT_EQ(dll.Lines("video"), std::vector<std::string>{c.videoCall});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondGenerationTimeToFrame,
    ::testing::Values(TimeCase{"HalfTheFrames", 0, 4, "time 0.133333", "video 2"},
                    TimeCase{"FirstFrame", 0, 0, "time 0.000000", "video 0"},
                    TimeCase{"AnswerPastTheEndReadsTheLastFrame", 100, 9, "time 0.300000", "video 9"},
                    TimeCase{"NegativeAnswerReadsNothing", -5, 3, "time 0.100000", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SecondGenerationMedia, WithoutTheTimeToFrameFlagFramesAreReadAsAsked) {
    TestInput2Dll dll;
    Video video;
    video.Describe(dll.Control());
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"cfr.mp4"));
    EXPECT_NE(plugin.ReadMediaFileImage(4), nullptr);
    EXPECT_TRUE(dll.Lines("time").empty());
    EXPECT_EQ(dll.Lines("video"), std::vector<std::string>{"video 4"});
}

TEST(SecondGenerationMedia, ARefusedCloseKeepsTheFileOpenAndTheNextOpenAbandonsIt) {
    TestInput2Dll dll;
    Video video;
    video.Describe(dll.Control());
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
    dll.Control().closeResult = false;
    EXPECT_FALSE(plugin.CloseMediaFile());
    EXPECT_TRUE(plugin.IsMediaFileOpened());
    EXPECT_EQ(plugin.ReadMediaFileImage(0), nullptr);
    dll.Control().closeResult = true;
    ASSERT_TRUE(plugin.OpenMediaFile(L"b.tst"));
    EXPECT_EQ(dll.Lines("close").size(), 2u);
    EXPECT_NE(plugin.ReadMediaFileImage(0), nullptr);
}

// Objects on one DLL, each read from a thread of its own.
int OverlapsOfReadsOnTwoObjects(TestInput2Dll& dll) {
    Video video;
    video.Describe(dll.Control());
    dll.Control().callDelayMs = 5;
    InputPlugin first(dll.Path().c_str(), TestHosting());
    InputPlugin second(dll.Path().c_str(), TestHosting());
    EXPECT_TRUE(first.OpenMediaFile(L"one.tst"));
    EXPECT_TRUE(second.OpenMediaFile(L"two.tst"));
    auto reader = [](InputPlugin& plugin) {
        for (int i = 0; i < 20; ++i) EXPECT_NE(plugin.ReadMediaFileImage(i % 10), nullptr);
    };
    std::thread a(reader, std::ref(first));
    std::thread b(reader, std::ref(second));
    a.join();
    b.join();
    dll.Control().callDelayMs = 0;
    return dll.Control().overlaps;
}

TEST(SecondGenerationMedia, CallsIntoADllWithoutTheConcurrentFlagNeverOverlap) {
    KESTROM_SKIP_WHEN_HOSTED("what objects on one DLL share is shared within one process; each host process has its own copy");
    TestInput2Dll dll;
    EXPECT_EQ(OverlapsOfReadsOnTwoObjects(dll), 0);
    EXPECT_EQ(dll.Control().maxInside, 1);
}

TEST(SecondGenerationMedia, CallsIntoADllWithTheConcurrentFlagMayOverlap) {
    KESTROM_SKIP_WHEN_HOSTED("what objects on one DLL share is shared within one process; each host process has its own copy");
    TestInput2Dll dll;
    dll.Control().tableFlag = 1 | 2 | 16;
    EXPECT_GT(OverlapsOfReadsOnTwoObjects(dll), 0);
}

// The concurrent flag lets reads overlap, nothing else: opens, the
// description, track choice and closes of two objects stay one at a time.
TEST(SecondGenerationMedia, OpensAndClosesStayAloneWithTheConcurrentFlag) {
    KESTROM_SKIP_WHEN_HOSTED("what objects on one DLL share is shared within one process; each host process has its own copy");
    TestInput2Dll dll;
    dll.Control().tableFlag = 1 | 2 | 16;
    Video video;
    video.Describe(dll.Control());
    dll.Control().callDelayMs = 5;
    InputPlugin first(dll.Path().c_str(), TestHosting());
    InputPlugin second(dll.Path().c_str(), TestHosting());
    auto opener = [](InputPlugin& plugin) {
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE(plugin.OpenMediaFile(L"a.tst"));
            EXPECT_TRUE(plugin.CloseMediaFile());
        }
    };
    std::thread a(opener, std::ref(first));
    std::thread b(opener, std::ref(second));
    a.join();
    b.join();
    dll.Control().callDelayMs = 0;
    EXPECT_EQ(dll.Control().overlaps, 0);
    EXPECT_EQ(dll.Control().maxInside, 1);
}

}  // namespace
