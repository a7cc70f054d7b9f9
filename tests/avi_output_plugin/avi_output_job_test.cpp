// Output jobs driven straight through the plug-in's outputFunc by a fake
// host. The files are parsed here; the ones named "ffmpeg_*" are also read
// back by ffprobe/ffmpeg after the run (check_with_ffmpeg.sh).

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "avi_output_config.hpp"
#include "avi_output_plugin/fake_host.hpp"
#include "avi_output_plugin/ffmpeg_expectation.hpp"
#include "avi_output_plugin/loaded_avi_output.hpp"
#include "avi_output_plugin/test_patterns.hpp"
#include "avi_writer/written_avi.hpp"

namespace {

using namespace kestrom::examples::avi_output;
using namespace kestrom::examples::avi_output::testing;

// The FOURCC is stored with its first letter in the lowest byte: 0x59 'Y', 0x55 'U', 0x59 'Y',
// 0x32 '2'.
constexpr std::uint32_t kYuy2 = 0x32595559;

// A folder at the path counts as existing too, and a failed attribute query counts as no file.
bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Binary mode and stream buffer iterators keep each byte as it is, with no newline translation or
// skipped whitespace. A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Concat(const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The data of every 'movi' chunk with this id, in order.
std::vector<std::vector<std::uint8_t>> ChunksWithId(const WrittenAvi& avi, const std::string& id) {
    std::vector<std::vector<std::uint8_t>> found;
    // Looks at direct children of 'movi' and does not descend into nested lists.
    for (const Chunk& chunk : avi.Movi().children) {
        if (chunk.id == id) found.emplace_back(chunk.data.begin(), chunk.data.end());
    }
    return found;
}

// GoogleTest builds a new fixture for each test, so the plug-in is loaded anew and a choice made
// through ChooseVideo does not reach the next test.
class AviOutputJob : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, which is why the tests use Table()
    // without checking it.
    void SetUp() override { ASSERT_NE(plugin.Table(), nullptr) << "avi_output.auo did not load"; }

    // Starts from the default record so that the fields other than the video choice stay valid.
    // Call it before Run; a failed assertion here leaves this helper but not the calling test.
    void ChooseVideo(VideoChoice choice) {
        AviOutputConfig config = DefaultAviOutputConfig();
        config.video = choice;
        ASSERT_GT(plugin.Table()->configSetFunc(&config, sizeof config), 0);
    }

    // A fresh path in the current folder, with no file at it.
    std::string PathFor(const std::string& name) {
        // Deleting first matters to the tests that later check that no file exists: a leftover
        // from an earlier run would make them fail.
        const std::string path = name + ".avi";
        ::DeleteFileA(path.c_str());
        return path;
    }

    // Info() fills the record anew from the host's fields, so set those before this call. The
    // result is the plug-in's own: the tests expect 1 for a finished job and 0 for a failed one.
    int Run(FakeHost& host) { return plugin.Table()->outputFunc(&host.Info()); }

    // The video bit is OR-ed in, so SetAudio can add its own bit in either order. The frame count
    // is not set here, because Info() takes it from the number of prepared frames.
    void SetBgrVideo(FakeHost& host, int width, int height, int frames) {
        host.typeFlags |= 1;
        host.width = width;
        host.height = height;
        for (int n = 0; n < frames; ++n) host.bgrFrames.push_back(PatternBgrFrame(n, width, height, true));
    }

    void SetAudio(FakeHost& host, int rate, int channels, int bytesPerChannel, int samples) {
        host.typeFlags |= 2;
        host.audioSampleRate = rate;
        host.audioChannels = channels;
        // One sample frame spans all channels: 2 channels of 2 bytes make 4 bytes.
        host.audioSampleSize = channels * bytesPerChannel;
        host.audioSampleCount = samples;
        host.audio = PatternAudio(samples, host.audioSampleSize);
    }

    LoadedAviOutput plugin;
};

TEST_F(AviOutputJob, BgrJobWritesBottomUpFramesWithTheAudioOfEachFrameAfterIt) {
    FakeHost host;
    // Width 5: rows of 15 bytes padded to 16. NTSC rate at 44.1 kHz gives
    // 1471.47 samples a frame; the audio runs past the last frame.
    SetBgrVideo(host, 5, 3, 6);
    host.frameRateBase = 30000;
    host.frameRateScale = 1001;
    // This makes 11826 samples. Six frames end at 8828.82, rounded down to 8828, so 2998 samples
    // remain to be written after the last frame.
    SetAudio(host, 44100, 2, 2, 6 * 1471 + 3000);
    host.frameFlags = {0, 0, 0, 1, 2, 0};  // frame 3 a key frame, frame 4 a copy
    host.savePath = PathFor("ffmpeg_bgr_with_audio");

    ASSERT_EQ(Run(host), 1);
    const WrittenAvi avi(ReadFile(host.savePath));
    ExpectWellFormed(avi);
    // An assertion that fails inside ExpectWellFormed leaves that function alone, so the test has
    // to stop itself before it reads lists that may not be there.
    if (HasFatalFailure()) return;

    // With video present it is stream 0 and the audio is stream 1, hence "00db" and "01wb". Frame
    // 4, marked as a copy, is still expected with its full data.
    EXPECT_EQ(ChunksWithId(avi, "00db"), host.bgrFrames) << "the host's bottom-up rows, padding included";
    EXPECT_EQ(Concat(ChunksWithId(avi, "01wb")), host.audio) << "all audio, in order";
    std::vector<std::string> firstChunks = avi.Movi().ChildNames();
    // Without this check, resize would pad a short list with empty names. Chunks past the twelfth
    // are left open, since the remaining audio may follow in any number of them.
    ASSERT_GE(firstChunks.size(), 12u);
    firstChunks.resize(12);
    EXPECT_EQ(firstChunks, (std::vector<std::string>{"00db", "01wb", "00db", "01wb", "00db", "01wb", "00db", "01wb",
                                                      "00db", "01wb", "00db", "01wb"}));

    // Audio pulled after each frame up to that frame's end, then the rest.
    ASSERT_GE(host.audioRequests.size(), 7u);
    // Frames end at samples 1471.47, 2942.94 and 4414.41, rounded down.
    EXPECT_EQ(host.audioRequests[0], std::make_pair(0, 1471));
    EXPECT_EQ(host.audioRequests[1], std::make_pair(1471, 1471));
    // This frame gets 4414 - 2942 = 1472 samples, one more than the others before it. Each end is
    // rounded from the absolute position, so the fractions do not add up to a drift.
    EXPECT_EQ(host.audioRequests[2], std::make_pair(2942, 1472));
    // Walks the requests as one chain: a gap or an overlap breaks the start check, and the final
    // value shows that the chain reaches the declared sample count.
    int next = 0;
    for (const auto& [start, length] : host.audioRequests) {
        EXPECT_EQ(start, next) << "requests follow one another";
        next = start + length;
    }
    EXPECT_EQ(next, host.audioSampleCount);

    std::vector<std::uint32_t> videoFlags;
    for (const IndexEntry& entry : ReadIndex(*avi.Root().Find("idx1"))) {
        if (entry.id == "00db") videoFlags.push_back(entry.flags);
    }
    // 0x10 is the AVI index's key frame flag. Frame 0 has it although the host answers 0 for it,
    // frame 3 has it because the host answers 1, and the answer 2 for frame 4 adds nothing.
    EXPECT_EQ(videoFlags, (std::vector<std::uint32_t>{0x10, 0, 0, 0x10, 0, 0}))
        << "the first frame and the frames the host marks as key frames";

    std::vector<std::pair<int, std::uint32_t>> expectedRequests;
    std::vector<std::pair<int, int>> expectedProgress;
    for (int n = 0; n < 6; ++n) {
        // FakeHost records format 0 for getVideo, so a call to getVideoEx with a FOURCC would show
        // up here.
        expectedRequests.emplace_back(n, 0u);
        expectedProgress.emplace_back(n + 1, 6);
    }
    EXPECT_EQ(host.videoRequests, expectedRequests) << "every frame once, by the plain BGR callback";
    EXPECT_EQ(host.progress, expectedProgress);
    EXPECT_GE(host.abortPolls, 6) << "abort polled before every frame";

    // The decoder's output is top-down and has no padding, so the host's frames cannot serve as
    // the expectation: a frame is 3 * 15 = 45 bytes here against 3 * 16 = 48 in the file.
    std::vector<std::uint8_t> packed;
    for (int n = 0; n < 6; ++n) {
        const auto frame = PatternPackedBgr(n, 5, 3);
        packed.insert(packed.end(), frame.begin(), frame.end());
    }
    // The name must match the one given to PathFor. The AVI file is left in place for the later
    // check.
    ASSERT_TRUE(WriteFfmpegExpectation({.name = "ffmpeg_bgr_with_audio", .video = true, .pixFmt = "bgr24",
                                        .width = 5, .height = 3, .frames = 6, .videoBytes = packed, .audio = true,
                                        .audioCodec = "pcm_s16le", .audioFormat = "s16le", .sampleRate = 44100,
                                        .channels = 2, .audioBytes = host.audio}));
}

TEST_F(AviOutputJob, Yuy2ChoiceAsksForYuy2AndWritesItTopDown) {
    ChooseVideo(VideoChoice::Yuy2);
    FakeHost host;
    host.typeFlags = 1;
    // Yuy2Stride gives (7 + 1) / 2 * 4 = 16 bytes a row, so a frame is 64 bytes.
    host.width = 7;  // odd: each row ends with a whole pixel pair
    host.height = 4;
    for (int n = 0; n < 3; ++n) host.yuy2Frames.push_back(PatternYuy2Frame(n, 7, 4));
    host.savePath = PathFor("ffmpeg_yuy2_video_only");

    ASSERT_EQ(Run(host), 1);
    const WrittenAvi avi(ReadFile(host.savePath));
    ExpectWellFormed(avi);
    if (HasFatalFailure()) return;
    EXPECT_EQ(avi.StreamList("auds"), nullptr);
    // YUY2 frames are expected under "00dc", unlike the "00db" of the BGR job.
    EXPECT_EQ(ChunksWithId(avi, "00dc"), host.yuy2Frames);
    EXPECT_EQ(host.videoRequests, (std::vector<std::pair<int, std::uint32_t>>{{0, kYuy2}, {1, kYuy2}, {2, kYuy2}}));
    EXPECT_TRUE(host.audioRequests.empty());

    ASSERT_TRUE(WriteFfmpegExpectation({.name = "ffmpeg_yuy2_video_only", .video = true, .pixFmt = "yuyv422",
                                        .width = 7, .height = 4, .frames = 3,
                                        .videoBytes = Concat(host.yuy2Frames)}));
}

TEST_F(AviOutputJob, AudioOnlyJobPullsOneSecondBlocksAndReportsProgressInSamples) {
    FakeHost host;
    // 8-bit mono: the last block is odd-sized and needs a pad byte.
    SetAudio(host, 11025, 1, 1, 25001);
    host.savePath = PathFor("ffmpeg_audio_only_u8");

    ASSERT_EQ(Run(host), 1);
    const WrittenAvi avi(ReadFile(host.savePath));
    ExpectWellFormed(avi);
    if (HasFatalFailure()) return;
    EXPECT_EQ(avi.StreamList("vids"), nullptr);
    // Without video the audio becomes stream 0. The pad byte after the odd block must not appear
    // in the chunk data, or this comparison fails.
    EXPECT_EQ(Concat(ChunksWithId(avi, "00wb")), host.audio);
    EXPECT_EQ(host.audioRequests, (std::vector<std::pair<int, int>>{{0, 11025}, {11025, 11025}, {22050, 2951}}));
    // Progress follows each block with the samples done so far, and the last report equals the
    // total.
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{11025, 25001}, {22050, 25001}, {25001, 25001}}));
    EXPECT_TRUE(host.videoRequests.empty());

    ASSERT_TRUE(WriteFfmpegExpectation({.name = "ffmpeg_audio_only_u8", .audio = true, .audioCodec = "pcm_u8",
                                        .audioFormat = "u8", .sampleRate = 11025, .channels = 1,
                                        .audioBytes = host.audio}));
}

// One way for the host to answer audio requests. The first three numbers go into FakeHost, where 0
// means no cap per delivery and -1 means all audio is available; samplesInFile is the expected
// outcome.
struct DeliveryCase {
    const char* name;
    int maxPerDelivery;
    int available;
    int extraReported;
    int samplesInFile;
};

class AviOutputAudioDelivery : public AviOutputJob, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(AviOutputAudioDelivery, FileHoldsExactlyTheSamplesDelivered) {
    const DeliveryCase& c = GetParam();
    FakeHost host;
    SetBgrVideo(host, 4, 2, 4);
    // At 48000 Hz and 30 frames a second a frame lasts 1600 samples, so the audio ends exactly
    // with the fourth frame, at 6400.
    SetAudio(host, 48000, 2, 2, 4 * 1600);
    host.frameRateBase = 30;
    // 64 bytes hold 16 more sample frames of 4 bytes, enough for the 9 claimed in excess. The
    // declared sample count stays at 6400.
    host.audio.resize(host.audio.size() + 64);  // room for samples claimed beyond those asked for
    host.maxSamplesPerDelivery = c.maxPerDelivery;
    host.samplesAvailable = c.available;
    host.extraSamplesReported = c.extraReported;
    host.savePath = PathFor(std::string("delivery_") + c.name);

    ASSERT_EQ(Run(host), 1);
    const WrittenAvi avi(ReadFile(host.savePath));
    ExpectWellFormed(avi);
    if (HasFatalFailure()) return;
    const std::vector<std::uint8_t> expected(host.audio.begin(), host.audio.begin() + c.samplesInFile * 4);
    EXPECT_EQ(Concat(ChunksWithId(avi, "01wb")), expected);
    // Offset 32 of the stream header is its length field, counted in sample frames for this audio.
    // It has to state what was delivered, not what the host announced.
    EXPECT_EQ(ReadU32(avi.StreamList("auds")->Find("strh")->data, 32), static_cast<std::uint32_t>(c.samplesInFile));
    EXPECT_EQ(ChunksWithId(avi, "00db").size(), 4u) << "the video is whole whatever the audio does";
    // With 2000 available, the request for 1600 samples from 1600 yields 400. The next one starts
    // at 2000 and yields none, and it must be the last.
    if (c.available >= 0) {
        EXPECT_EQ(host.audioRequests.back().first, c.available) << "no request after the one that gave nothing";
    }
    ::DeleteFileA(host.savePath.c_str());
}

// In the first case a frame's 1600 samples take 16 deliveries of 100. In the last, a request for
// 1600 is answered with 1609 and the 9 extra must be dropped.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, AviOutputAudioDelivery,
    ::testing::Values(DeliveryCase{"ShortOnesAreAskedAgain", 100, -1, 0, 6400},
                      DeliveryCase{"AnEmptyOneEndsTheAudio", 0, 2000, 0, 2000},
                      DeliveryCase{"MoreThanAskedIsCutToTheRequest", 0, -1, 9, 6400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AviOutputJob, AbortStopsBeforeTheNextFrameAndLeavesAnEarlierFileAlone) {
    FakeHost host;
    SetBgrVideo(host, 4, 2, 10);
    // isAbort turns to 1 once three frames were requested, so a fourth request would mean that the
    // poll came too late.
    host.abortAfterFrames = 3;
    host.savePath = PathFor("aborted");
    {
        // The inner scope closes the stream, so the text is on disk and the file is no longer open
        // when the job starts.
        std::ofstream earlier(host.savePath, std::ios::binary);
        earlier << "earlier file";
    }

    EXPECT_EQ(Run(host), 0);
    EXPECT_EQ(host.videoRequests.size(), 3u);
    const std::vector<std::uint8_t> kept = ReadFile(host.savePath);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier file");
    EXPECT_FALSE(FileExists(host.savePath + ".writing")) << "the partial file is removed";
    ::DeleteFileA(host.savePath.c_str());
}

TEST_F(AviOutputJob, FrameTheHostCannotDeliverFailsTheJobWithoutAFile) {
    FakeHost host;
    SetBgrVideo(host, 4, 2, 5);
    host.nullFrameAt = 2;
    host.savePath = PathFor("missing_frame");
    EXPECT_EQ(Run(host), 0);
    // Frames 0 and 1 arrive and the request for frame 2 returns null. FakeHost counts that request
    // too, hence 3.
    EXPECT_EQ(host.videoRequests.size(), 3u);
    EXPECT_FALSE(FileExists(host.savePath));
    EXPECT_FALSE(FileExists(host.savePath + ".writing"));
}

TEST_F(AviOutputJob, FileThatCannotBeCreatedFailsTheJob) {
    FakeHost host;
    SetBgrVideo(host, 4, 2, 2);
    // Creating a file does not create its folder. No frame may be requested, so the job has to
    // open its output before it fetches video.
    host.savePath = "no_such_folder\\file.avi";
    EXPECT_EQ(Run(host), 0);
    EXPECT_TRUE(host.videoRequests.empty());
}

struct RefusedJob {
    const char* name;
    // A plain function pointer, which the captureless lambdas below convert to.
    void (*spoil)(kestrom::aviutl::plugins::abi::OUTPUT_INFO&);
};

class AviOutputRefusedJob : public AviOutputJob, public ::testing::WithParamInterface<RefusedJob> {};

TEST_P(AviOutputRefusedJob, FailsBeforeAnyCallbackOrFile) {
    FakeHost host;
    SetBgrVideo(host, 4, 2, 2);
    // The record is valid for both video and audio up to this point, so a refusal comes from the
    // one change made by spoil.
    SetAudio(host, 48000, 2, 2, 100);
    host.savePath = PathFor(std::string("refused_") + GetParam().name);
    auto& info = host.Info();
    // Copied before spoil runs: info.savePath points into host.savePath, and the EmptySavePath
    // case overwrites its first character.
    const std::string path = host.savePath;
    GetParam().spoil(info);
    // Run would call Info() again and undo the change, so the altered record is passed directly.
    EXPECT_EQ(plugin.Table()->outputFunc(&info), 0);
    EXPECT_EQ(host.CallbackCount(), 0);
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(path + ".writing"));
}

using Info = kestrom::aviutl::plugins::abi::OUTPUT_INFO;

// The oversized frame needs 40000 * 40000 * 3 = 4,800,000,000 bytes, more than a 32-bit size can
// hold. With 2 channels, a sample size of 3 does not divide evenly and one of 10 gives 5 bytes per
// channel.
INSTANTIATE_TEST_SUITE_P(
    Records, AviOutputRefusedJob,
    ::testing::Values(
        RefusedJob{"NoSavePath", [](Info& i) { i.savePath = nullptr; }},
        RefusedJob{"EmptySavePath", [](Info& i) { i.savePath[0] = '\0'; }},
        RefusedJob{"NothingToWrite", [](Info& i) { i.typeFlags = 0; }},
        RefusedJob{"ZeroWidth", [](Info& i) { i.imageWidth = 0; }},
        RefusedJob{"NegativeHeight", [](Info& i) { i.imageHeight = -2; }},
        RefusedJob{"ZeroFrameRate", [](Info& i) { i.frameRateBase = 0; }},
        RefusedJob{"ZeroFrameScale", [](Info& i) { i.frameRateScale = 0; }},
        RefusedJob{"NegativeFrameCount", [](Info& i) { i.frameCount = -1; }},
        RefusedJob{"FrameBeyondAvi1Size", [](Info& i) { i.imageWidth = i.imageHeight = 40000; }},
        RefusedJob{"NoVideoCallback", [](Info& i) { i.getVideo = nullptr; }},
        RefusedJob{"ZeroSampleRate", [](Info& i) { i.audioSampleRate = 0; }},
        RefusedJob{"NoChannels", [](Info& i) { i.audioChannel = 0; }},
        RefusedJob{"SampleSizeNotWholeChannels", [](Info& i) { i.audioSampleSize = 3; }},
        RefusedJob{"FiveBytesPerChannel", [](Info& i) { i.audioSampleSize = 10; }},
        RefusedJob{"NegativeSampleCount", [](Info& i) { i.audioSampleCount = -1; }},
        RefusedJob{"NoAudioCallback", [](Info& i) { i.getAudio = nullptr; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
