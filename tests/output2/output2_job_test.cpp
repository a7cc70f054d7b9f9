// Second-generation output jobs: the record handed to the plug-in, every
// video and audio format on request, abort and progress, the plug-in's
// one-byte results, callbacks after an abort, a failure or the job's end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "output2_test_support.hpp"
#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"
#include "support/test_event.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

using ::testing::ElementsAre;

// Four-character codes stored low byte first: 0x34364150 lies in memory as 50 41 36 34, which
// reads "PA64". The other three are built the same way, and format 0 stands for plain BGR in these
// tests.
constexpr std::uint32_t kPa64 = 0x34364150, kHf64 = 0x34364648, kYuy2 = 0x32595559, kYc48 = 0x38344359;

using Output2Job = OutputJobFixture<TestOutput2Dll>;

TEST_F(Output2Job, RecordIsFilledFromTheCallerOnceEachWithTheUtf16Path) {
    info.types = OutputFlags::Video;
    info.width = 320;
    info.height = 240;
    info.rateBase = 24000;
    info.rateScale = 1001;
    info.frameCount = 99;
    info.sampleRate = 44100;
    info.channels = 1;
    info.sampleCount = 12345;
    info.sampleSize = 2;
    // Katakana, kanji and a snowman together: a path converted through a narrow code page on its
    // way to the plug-in would hardly compare equal afterwards.
    info.path = L"C:\\ビデオ\\出力 ☃.mp4";
    EXPECT_TRUE(plugin->Execute(&info));

    const auto& seen = dll.Control().seenInfo;
    EXPECT_EQ(seen.flag, 1);
    EXPECT_EQ(seen.w, 320);
    EXPECT_EQ(seen.h, 240);
    EXPECT_EQ(seen.rate, 24000);
    EXPECT_EQ(seen.scale, 1001);
    EXPECT_EQ(seen.n, 99);
    EXPECT_EQ(seen.audio_rate, 44100);
    EXPECT_EQ(seen.audio_ch, 1);
    EXPECT_EQ(seen.audio_n, 12345);
    EXPECT_FALSE(dll.Control().seenSavePathNull);
    EXPECT_EQ(std::wstring(dll.Control().seenSavePath), L"C:\\ビデオ\\出力 ☃.mp4");
    for (const auto& callback : {seen.func_get_video, seen.func_get_audio, seen.func_is_abort, seen.func_rest_time_disp,
                                 seen.func_set_buffer_size}) {
        EXPECT_NE(callback, nullptr);
    }
    // The list is exact and ordered, so a property read twice, skipped or moved fails here. No
    // callback name appears in it because this job's plug-in makes no requests.
    EXPECT_THAT(info.CallNames(),
                ElementsAre("OutputTypes", "OutputImageWidth", "OutputImageHeight", "OutputImageFrameRateBase",
                            "OutputImageFrameRateScale", "OutputImageFrameCount", "OutputImageFrameSize",
                            "OutputAudioSampleRate", "OutputAudioChannel", "OutputAudioSampleCount",
                            "OutputAudioSampleSize", "OutputFilePath"));
}

TEST_F(Output2Job, AbsentPathGivesANullSaveFile) {
    // A path that is absent must arrive as a null pointer, which a plug-in can tell from an empty
    // string, and the job still runs.
    info.path.reset();
    EXPECT_TRUE(plugin->Execute(&info));
    EXPECT_TRUE(dll.Control().seenSavePathNull);
}

TEST_F(Output2Job, ModuleIsSetUpOnceForTheJobAndReleasedAfterIt) {
    EXPECT_TRUE(plugin->Execute(&info));
    // The stored configuration would come between the table and the output
    // call; there is none yet.
    EXPECT_THAT(dll.Calls(), ElementsAre(kCall2InitializePlugin, kCall2GetTable, kCall2OutputBegin, kCall2OutputEnd,
                                         kCall2UninitializePlugin));
    // Once the test gives up its own hold on the DLL the module must be gone, so a module
    // reference kept by the library after the job would show here.
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// Only the low byte of the result register holds the plug-in's bool.
TEST_F(Output2Job, ResultIsTheLowByteOfWhatFuncOutputReturned) {
    // Each raw value is cut to its last two hex digits and is true unless they are 00. So 0x100
    // gives 00 and false although the register is not zero, while 0x80 is true without being 1.
    for (const auto& [raw, expected] : std::vector<std::pair<std::uint64_t, bool>>{
             {0, false}, {1, true}, {0xFFFFFFFFFFFFFF00ull, false}, {0x100, false}, {0xABCDEF01ull, true}, {0x80, true}}) {
        dll.Control().outputResult = raw;
        EXPECT_EQ(plugin->Execute(&info), expected) << std::hex << raw;
    }
}

// The 24-bit BGR frame the caller gave, in each format a plug-in may ask for.
std::vector<std::uint8_t> Expected(std::uint32_t format, const std::vector<std::uint8_t>& bgr, std::int32_t w,
                                   std::int32_t h, Yuy2ScaleType scale, Yuy2UVType uv) {
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<std::uint8_t> out;
    switch (format) {
        case 0: {
            // The stride includes the row padding: a row of 5 pixels has 15 bytes of colour and
            // takes 16.
            const std::size_t stride = static_cast<std::size_t>(BgrStride(w));
            out.resize(stride * static_cast<std::size_t>(h));
            for (std::int32_t r = 0; r < h; ++r) {
                // Plain BGR goes to the plug-in bottom row first, while the caller's frame starts
                // with the top row. With 3 rows and a stride of 16, row 0 lands at offset 32 and
                // row 2 at offset 0. Padding is copied too, so it takes part in the comparison.
                std::memcpy(out.data() + (h - 1 - r) * stride, bgr.data() + r * stride, stride);
            }
            break;
        }
        case kPa64:
            // R, G, B, A as 16-bit values; 8-bit v is v * 257, alpha opaque.
            for (std::int32_t r = 0; r < h; ++r) {
                for (std::int32_t x = 0; x < w; ++x) {
                    // The source row start uses the padded stride, so padding is never taken for a
                    // pixel. The output is packed without padding and keeps the caller's top-down
                    // order.
                    const std::uint8_t* p = bgr.data() + r * BgrStride(w) + x * 3;
                    // The source bytes are B, G, R, hence index 2 first. A component of 18 becomes
                    // 18 * 257 = 4626, or 0x1212, and 255 becomes exactly 65535.
                    for (const std::uint16_t v : {static_cast<std::uint16_t>(p[2] * 257), static_cast<std::uint16_t>(p[1] * 257),
                                                  static_cast<std::uint16_t>(p[0] * 257), std::uint16_t{65535}}) {
                        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
                        out.push_back(static_cast<std::uint8_t>(v >> 8));
                    }
                }
            }
            break;
        case kHf64:
            // Four 16-bit values a pixel, so 5 x 3 pixels take 120 bytes.
            out.resize(pixels * 8);
            // The expected bytes come from the library's reference kernel, so this case checks
            // that the job delivers what that kernel computes. The kernel's arithmetic itself is
            // not checked here.
            EXPECT_TRUE(kernels::BgrToHf64Reference(bgr, out, w, h));
            break;
        case kYuy2:
            // Two pixels share 4 bytes and an odd last pixel still takes a whole pair: width 5
            // gives 3 pairs, 12 bytes a row and 36 bytes for 3 rows.
            out.resize(static_cast<std::size_t>((w + 1) / 2) * 4 * static_cast<std::size_t>(h));
            // The only format for which the scale and UV arguments matter; the other cases ignore
            // them.
            EXPECT_TRUE(kernels::BgrToYuy2Reference(bgr, out, w, h, kernels::ToYuy2Range(static_cast<std::int32_t>(scale)),
                                                    kernels::ToYuy2Chroma(static_cast<std::int32_t>(uv))));
            break;
        case kYc48:
            // Three 16-bit values a pixel, so 5 x 3 pixels take 90 bytes.
            out.resize(pixels * 6);
            EXPECT_TRUE(kernels::BgrToYc48Reference(bgr, out, w, h));
            break;
        default: break;
    }
    return out;
}

TEST_F(Output2Job, EveryVideoFormatIsConvertedFromTheCallersFrameOnRequest) {
    info.width = 5;  // odd: padded BGR rows, a half-used YUY2 pair
    info.height = 3;
    // Both settings differ from the Full and LeftOrigin that other tests expect of an untouched
    // object, so the YUY2 comparison fails if a setter does not reach the conversion.
    plugin->Yuy2Scale(Yuy2ScaleType::Compressed);
    plugin->Yuy2UV(Yuy2UVType::Average);
    const std::vector<std::uint32_t> formats = {0, kPa64, kHf64, kYuy2, kYc48};
    // Each request asks for another frame number, 2 to 6 in the order of the formats list. A frame
    // left over from an earlier request would therefore not match.
    dll.Script({{kOp2GetVideo, 2, 0}, {kOp2GetVideo, 3, static_cast<std::int32_t>(kPa64)},
                {kOp2GetVideo, 4, static_cast<std::int32_t>(kHf64)}, {kOp2GetVideo, 5, static_cast<std::int32_t>(kYuy2)},
                {kOp2GetVideo, 6, static_cast<std::int32_t>(kYc48)}});
    EXPECT_TRUE(plugin->Execute(&info));

    const auto requests = dll.Entries(kCall2GetVideo);
    ASSERT_EQ(requests.size(), formats.size());
    for (std::size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(formats[i]);
        const std::int32_t frame = static_cast<std::int32_t>(i) + 2;
        ASSERT_NE(requests[i].pointer, nullptr);
        EXPECT_EQ(dll.Data(requests[i]), Expected(formats[i], PatternFrame(5, 3, frame), 5, 3, Yuy2ScaleType::Compressed,
                                                  Yuy2UVType::Average));
    }
    // One call to the caller for each request: a conversion works on the frame it was given and
    // does not fetch it again.
    EXPECT_EQ(info.CallCount("GetOutputImage"), 5);
}

TEST_F(Output2Job, WideFormatsCarryOpaqueAlphaAndExactEnds) {
    info.width = 2;
    info.height = 1;
    // Black, then white.
    info.frames = [](std::int32_t) { return std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 0, 0}; };
    dll.Script({{kOp2GetVideo, 0, static_cast<std::int32_t>(kPa64)}, {kOp2GetVideo, 0, static_cast<std::int32_t>(kHf64)}});
    EXPECT_TRUE(plugin->Execute(&info));
    const auto requests = dll.Entries(kCall2GetVideo);
    ASSERT_EQ(requests.size(), 2u);
    // Reads the logged bytes as 16-bit words in the machine's own order, as a plug-in would. The
    // copy avoids reading a byte buffer through a pointer of another type.
    const auto words = [&](const TestOutput2LogEntry& entry) {
        const std::vector<std::uint8_t> bytes = dll.Data(entry);
        std::vector<std::uint16_t> values(bytes.size() / 2);
        std::memcpy(values.data(), bytes.data(), values.size() * 2);
        return values;
    };
    EXPECT_THAT(words(requests[0]), ElementsAre(0, 0, 0, 65535, 65535, 65535, 65535, 65535));
    // 0x3C00 is 1.0 as a half-precision float, so 255 maps to exactly 1.0, and the black pixel
    // still has an alpha of 1.0.
    EXPECT_THAT(words(requests[1]), ElementsAre(0, 0, 0, 0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3C00));
}

TEST_F(Output2Job, UnknownVideoFormatGetsNullWithoutAskingTheCaller) {
    // The abort query comes last on purpose: its answer of 0 shows that the two refused formats
    // did not turn the job into an aborting one.
    dll.Script({{kOp2GetVideo, 0, 0x30323449 /* "I420" */}, {kOp2GetVideo, 0, 1}, {kOp2IsAbort}});
    EXPECT_TRUE(plugin->Execute(&info));
    for (const auto& entry : dll.Entries(kCall2GetVideo)) EXPECT_EQ(entry.pointer, nullptr);
    EXPECT_EQ(info.CallCount("GetOutputImage"), 0);
    EXPECT_EQ(dll.Entries(kCall2IsAbort)[0].result, 0) << "the job goes on";
}

TEST_F(Output2Job, RequestsOfOneSizeShareOneBuffer) {
    dll.Script({{kOp2Frames, 0, 3, 0}, {kOp2Frames, 0, 1, static_cast<std::int32_t>(kYc48)}});
    EXPECT_TRUE(plugin->Execute(&info));
    const auto requests = dll.Entries(kCall2GetVideo);
    ASSERT_EQ(requests.size(), 6u);
    // The shared address means that a request overwrites the frame before it, so a plug-in has to
    // finish with one frame before asking for the next. The first script step makes requests 0 to
    // 3 and the second makes 4 and 5; only requests of the same format are compared.
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(requests[i].pointer, requests[0].pointer);
    EXPECT_EQ(requests[5].pointer, requests[4].pointer);
}

TEST_F(Output2Job, AudioComesAsPcmOrFloatWithReadedCountedFromTheCallersBytes) {
    info.channels = 2;
    info.sampleSize = 4;
    // Eight values for two channels are 16 bytes, or 4 samples at a sample size of 4. The ends of
    // the range are included: -32768 must become exactly -1.0 and 32767 stays just below 1.0.
    const std::vector<std::int16_t> samples = {0, -32768, 32767, 16384, -1, 1, 12345, -12345};
    info.audio = [&](std::int32_t, std::int32_t) {
        std::vector<std::uint8_t> bytes(samples.size() * 2);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return bytes;
    };
    // The third number is the format: 1 for 16-bit PCM, 3 for float, and 2 for one that is
    // refused. The extra 1 in the last request makes the plug-in pass a null readed.
    dll.Script({{kOp2GetAudio, 10, 4, 1}, {kOp2GetAudio, 10, 4, 3}, {kOp2GetAudio, 10, 4, 2}, {kOp2GetAudio, 10, 4, 3, 1}});
    EXPECT_TRUE(plugin->Execute(&info));

    const auto requests = dll.Entries(kCall2GetAudio);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].result, 4);
    std::vector<std::uint8_t> pcm(samples.size() * 2);
    std::memcpy(pcm.data(), samples.data(), pcm.size());
    EXPECT_EQ(dll.Data(requests[0]), pcm);

    EXPECT_EQ(requests[1].result, 4);
    const std::vector<std::uint8_t> bytes = dll.Data(requests[1]);
    // A float takes twice the room of a 16-bit value, so the plug-in gets 32 bytes for the
    // caller's 16, yet readed stays 4 because it counts samples.
    ASSERT_EQ(bytes.size(), samples.size() * 4);
    std::vector<float> floats(samples.size());
    std::memcpy(floats.data(), bytes.data(), bytes.size());
    // Exact comparison is right here: a 16-bit integer divided by a power of two fits a float
    // without rounding.
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(floats[i], samples[i] / 32768.0f) << i;

    // A format the library does not have: null, nothing read.
    EXPECT_EQ(requests[2].pointer, nullptr);
    EXPECT_EQ(requests[2].result, 0);
    // A null readed is left alone, the samples still come.
    EXPECT_NE(requests[3].pointer, nullptr);
    // The log holds -1 because no count was written for this request.
    EXPECT_EQ(requests[3].result, -1);
    // Three calls for four requests: the unsupported format was turned down before the caller was
    // asked.
    EXPECT_EQ(info.CallCount("GetOutputAudio"), 3);
}

TEST_F(Output2Job, ReadedIsTheCallersBytesOverTheSampleSizeAsInTheFirstGeneration) {
    info.sampleSize = 4;
    // 4002 bytes at 4 a sample are 1000 whole samples, and the 2 bytes left over do not count. The
    // 2000 samples asked for play no part in the result, and float output gives the same count as
    // PCM.
    info.audio = [](std::int32_t, std::int32_t) { return std::vector<std::uint8_t>(4002, 7); };
    dll.Script({{kOp2GetAudio, 0, 2000, 1}, {kOp2GetAudio, 0, 2000, 3}});
    EXPECT_TRUE(plugin->Execute(&info));
    const auto requests = dll.Entries(kCall2GetAudio);
    EXPECT_EQ(requests[0].result, 1000);
    EXPECT_EQ(requests[1].result, 1000);
}

TEST_F(Output2Job, AbortAndProgressReachTheCallersDelegates) {
    std::vector<std::pair<int, int>> progress;
    info.progress = [&](std::int32_t now, std::int32_t total) {
        progress.emplace_back(now, total);
        return false;  // nowhere to go: the plug-in's entry returns nothing
    };
    bool aborted = false;
    info.aborted = [&] { return aborted; };
    info.hook = [&](const std::string& name) {
        // The caller changes its mind while it delivers the frame, between the two abort queries.
        // The answers 0 and then 1 show that each query asks the caller afresh.
        if (name == "GetOutputImage") aborted = true;
    };
    dll.Script({{kOp2RestTime, 1, 10}, {kOp2IsAbort}, {kOp2SetBufferSize, 16, 2}, {kOp2GetVideo, 0, 0}, {kOp2RestTime, 2, 10},
                {kOp2IsAbort}});
    EXPECT_TRUE(plugin->Execute(&info));
    // The second report arrives although the first one was answered with false, so that answer
    // does not end the job.
    EXPECT_THAT(progress, ElementsAre(std::pair{1, 10}, std::pair{2, 10}));
    const auto answers = dll.Entries(kCall2IsAbort);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].result, 0);
    EXPECT_EQ(answers[1].result, 1);
}

TEST_F(Output2Job, AfterTheCallerAbortsTheDataStillComes) {
    // An abort by the caller only changes the answer to the abort query. That differs from a
    // failure in a callback, after which frames are zero-filled and readed is 0: here the real
    // frame and all 10 samples must still arrive.
    info.aborted = [] { return true; };
    dll.Script({{kOp2IsAbort}, {kOp2GetVideo, 1, static_cast<std::int32_t>(kYuy2)}, {kOp2GetAudio, 0, 10, 1}});
    EXPECT_TRUE(plugin->Execute(&info));
    const auto video = dll.Entries(kCall2GetVideo);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(dll.Data(video[0]), Expected(kYuy2, PatternFrame(info.width, info.height, 1), info.width, info.height,
                                           Yuy2ScaleType::Full, Yuy2UVType::LeftOrigin));
    EXPECT_EQ(dll.Entries(kCall2GetAudio)[0].result, 10);
}

// One failing caller: the member whose call throws, and the formats in which the script asks for
// video and audio. The member name is matched against the hook's name and also goes into the
// exception text and the test's name.
struct CallerFailure {
    const char* member;
    std::uint32_t videoFormat;
    std::uint32_t audioFormat;
};

class Output2JobFailure : public Output2Job, public ::testing::WithParamInterface<CallerFailure> {};

// A failure inside a callback is kept: the job turns into an aborting one
// (zero-filled frames of the format asked for, audio with readed 0, abort
// true, no more progress), and Execute raises it once the plug-in has
// returned and the module is released.
TEST_P(Output2JobFailure, IsKeptAbortsTheJobAndIsRaisedAfterCleanUp) {
    const CallerFailure failure = GetParam();
    info.hook = [&](const std::string& name) {
        if (name == failure.member) throw std::runtime_error("caller failed in " + name);
    };
    int progressCalls = 0;
    info.progress = [&](std::int32_t, std::int32_t) { return ++progressCalls, true; };
    // Video and audio are both requested once before the progress report, so whichever member
    // fails has failed by then. The second pair of requests then sees the aborting answers.
    dll.Script({{kOp2GetVideo, 0, static_cast<std::int32_t>(failure.videoFormat)},
                {kOp2GetAudio, 0, 100, static_cast<std::int32_t>(failure.audioFormat)},
                {kOp2RestTime, 1, 2},
                {kOp2IsAbort},
                {kOp2GetVideo, 1, static_cast<std::int32_t>(failure.videoFormat)},
                {kOp2GetAudio, 0, 100, static_cast<std::int32_t>(failure.audioFormat)}});
    try {
        plugin->Execute(&info);
        FAIL() << "Execute returned";
    } catch (const std::runtime_error& e) {
        // The text must be the caller's own, which shows that the exception survived its way past
        // the plug-in's code and was not replaced by one of the library's.
        EXPECT_EQ(std::string(e.what()), std::string("caller failed in ") + failure.member);
    }
    EXPECT_EQ(dll.Count(kCall2OutputEnd), 1) << "the plug-in returned normally";
    // The log already ends with the module's release when the exception is caught, so the failure
    // was held back until the clean-up was done.
    EXPECT_EQ(dll.Calls().back(), kCall2UninitializePlugin);
    EXPECT_EQ(dll.Entries(kCall2IsAbort).back().result, 1);
    EXPECT_EQ(progressCalls, 0) << "no progress after the failure";

    // The last entry counts, not the first: when GetOutputAudio is the failing member, the first
    // video request came before the failure and got a real frame.
    const auto video = dll.Entries(kCall2GetVideo).back();
    ASSERT_NE(video.pointer, nullptr);
    const std::vector<std::uint8_t> frame = dll.Data(video);
    // Needed beside the next check, since all_of is also true for an empty frame.
    EXPECT_FALSE(frame.empty());
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b == 0; }));
    const auto audio = dll.Entries(kCall2GetAudio).back();
    EXPECT_NE(audio.pointer, nullptr);
    EXPECT_EQ(audio.result, 0);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// Every format has a row in which it must come back zero-filled after the failure, and both audio
// formats occur with either failing member.
INSTANTIATE_TEST_SUITE_P(
    CallbackMembers, Output2JobFailure,
    ::testing::Values(CallerFailure{"GetOutputImage", 0, 1}, CallerFailure{"GetOutputImage", kPa64, 3},
                      CallerFailure{"GetOutputImage", kHf64, 1}, CallerFailure{"GetOutputImage", kYc48, 3},
                      CallerFailure{"GetOutputAudio", kYuy2, 1}, CallerFailure{"GetOutputAudio", 0, 3}),
    [](const auto& param) {
        // Builds names such as GetOutputImage_0_1. GoogleTest accepts only letters, digits and
        // underscores here and wants each name once, so a new row must differ in at least one of
        // the three fields.
        return std::string(param.param.member) + "_" + std::to_string(param.param.videoFormat) + "_" +
               std::to_string(param.param.audioFormat);
    });

TEST_F(Output2Job, AShortFrameFromTheCallerIsRaisedAsInvalidOutputData) {
    // Five bytes cannot hold the 4 x 2 frame, which needs 2 rows of 12. The library raises this
    // failure itself, but it too waits until the plug-in's output function has ended.
    info.frames = [](std::int32_t) { return std::vector<std::uint8_t>(5); };
    dll.Script({{kOp2GetVideo, 0, static_cast<std::int32_t>(kHf64)}});
    EXPECT_THROW(plugin->Execute(&info), InvalidOutputDataException);
    EXPECT_EQ(dll.Count(kCall2OutputEnd), 1);
}

TEST_F(Output2Job, AFailingPropertyEndsTheJobBeforeThePluginIsLoaded) {
    // The first property read and the last two, so a failure is tried at both ends of filling the
    // record.
    for (const char* member : {"OutputTypes", "OutputAudioSampleSize", "OutputFilePath"}) {
        info.hook = [&](const std::string& name) {
            if (name == member) throw std::logic_error(member);
        };
        EXPECT_THROW(plugin->Execute(&info), std::logic_error) << member;
        EXPECT_EQ(dll.Count(kCall2InitializePlugin), 0) << member;
    }
    // The hook still throws for the last member, so it has to go before the job that should
    // succeed.
    info.hook = nullptr;
    EXPECT_TRUE(plugin->Execute(&info)) << "the failed jobs have ended";
}

TEST_F(Output2Job, CallbacksAfterTheJobGetNothingAndAbort) {
    KESTROM_SKIP_WHEN_HOSTED("the plug-in keeps the records it calls late in the host process");
    dll.Script({{kOp2GetVideo, 0, 0}});
    EXPECT_TRUE(plugin->Execute(&info));
    // Cleared so that index 0 below means the late calls and not the request made during the job.
    dll.ClearLog();
    const int imagesBefore = info.CallCount("GetOutputImage");
    // The plug-in calls the entries it kept from the finished job. They must still be callable and
    // give the aborting answers, without reaching the caller's object again.
    dll.CallLate();
    EXPECT_EQ(dll.Entries(kCall2GetVideo)[0].pointer, nullptr);
    EXPECT_EQ(dll.Entries(kCall2IsAbort)[0].result, 1);
    EXPECT_EQ(dll.Entries(kCall2GetAudio)[0].pointer, nullptr);
    EXPECT_EQ(dll.Entries(kCall2GetAudio)[0].result, 0);
    EXPECT_EQ(info.CallCount("GetOutputImage"), imagesBefore);
}

TEST_F(Output2Job, CallbacksFromAThreadOfThePluginAreAnswered) {
    dll.Script({{kOp2Thread, 2}, {kOp2Frames, 0, 9, static_cast<std::int32_t>(kPa64)}, {kOp2GetAudio, 0, 100, 3}});
    EXPECT_TRUE(plugin->Execute(&info));
    const auto video = dll.Entries(kCall2GetVideo);
    ASSERT_EQ(video.size(), 10u);
    // Shows that the frames were really requested from a thread other than the one that runs the
    // output function.
    EXPECT_NE(video[0].thread, dll.Entries(kCall2OutputBegin)[0].thread);
    EXPECT_EQ(dll.Data(video[9]), Expected(kPa64, PatternFrame(info.width, info.height, 9), info.width, info.height,
                                           Yuy2ScaleType::Full, Yuy2UVType::LeftOrigin));
    EXPECT_EQ(dll.Entries(kCall2GetAudio)[0].result, 100);
}

// Jobs of several plug-ins at once, each on its own thread: every callback
// reaches its own job, so every frame a plug-in receives is its caller's.
TEST(Output2JobsAtOnce, EachPluginGetsItsOwnCallersFrames) {
    constexpr int kJobs = 8;
    std::vector<std::unique_ptr<TestOutput2Dll>> dlls;
    std::vector<std::unique_ptr<OutputPlugin>> plugins;
    // Sized once before the threads start, because each job holds a pointer to its element and a
    // growing vector would move them.
    std::vector<FakeOutputInfo> infos(kJobs);
    for (int i = 0; i < kJobs; ++i) {
        dlls.push_back(std::make_unique<TestOutput2Dll>());
        // Neighbouring jobs use different formats, so a callback that reached the wrong job would
        // show in the size as well as in the content.
        dlls[i]->Script({{kOp2Frames, 0, 19, static_cast<std::int32_t>(i % 2 == 0 ? kHf64 : kYuy2)},
                         {kOp2GetAudio, 0, 50, 3}});
        plugins.push_back(std::make_unique<OutputPlugin>(dlls[i]->Path().c_str(), TestHosting()));
        dlls[i]->ClearLog();
        // The seeds give each caller its own pictures. The cast wraps for the last job, 7 * 37 + 1
        // = 260 becoming 4, and all eight values still differ.
        infos[i].seed = static_cast<std::uint8_t>(i * 37 + 1);
    }
    std::vector<std::thread> threads;
    // Integers rather than bool, because vector<bool> packs its elements into shared words and
    // threads writing neighbouring ones would race. The -1 marks a job that never stored a result.
    std::vector<int> results(kJobs, -1);
    for (int i = 0; i < kJobs; ++i) {
        threads.emplace_back([&, i] { results[i] = plugins[i]->Execute(&infos[i]) ? 1 : 0; });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kJobs; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], 1);
        const std::uint32_t format = i % 2 == 0 ? kHf64 : kYuy2;
        const auto frames = dlls[i]->Entries(kCall2GetVideo);
        ASSERT_EQ(frames.size(), 20u);
        for (std::int32_t f = 0; f < 20; ++f) {
            const std::vector<std::uint8_t> expected =
                Expected(format, PatternFrame(4, 2, f, infos[i].seed), 4, 2, Yuy2ScaleType::Full, Yuy2UVType::LeftOrigin);
            EXPECT_EQ(frames[static_cast<std::size_t>(f)].checksum,
                      TestChecksum2(expected.data(), static_cast<std::uint32_t>(expected.size())))
                << "frame " << f;
        }
        EXPECT_EQ(dlls[i]->Entries(kCall2GetAudio)[0].result, 50);
    }
}

TEST_F(Output2Job, DisposalFromAnotherThreadAbortsTheRunningJob) {
    // The plug-in polls its abort query every frame over a long job.
    info.frameCount = 1000000;
    dll.Script({{kOp2Frames, 0, 999999, 0, 1}});
    std::atomic<bool> running{false};
    info.hook = [&](const std::string& name) {
        // exchange returns the old value, so the first frame passes without a delay and releases
        // the waiting test thread; each later frame sleeps.
        if (name != "GetOutputImage") return;
        // Slowed down, so that the plug-in's log (512 calls) holds the
        // whole job however long the disposal takes to start.
        if (running.exchange(true)) ::Sleep(1);
    };
    bool result = false;
    std::thread job([&] { result = plugin->Execute(&info); });
    while (!running.load()) std::this_thread::yield();
    // Called only after a frame has been requested, so a job is certainly running at this point.
    plugin->Dispose();
    job.join();
    // Disposal does not make Execute fail: the plug-in saw the abort, stopped by itself and its
    // own result is passed on.
    EXPECT_TRUE(result);
    EXPECT_EQ(dll.Count(kCall2Stopped), 1);
    EXPECT_EQ(dll.Calls().back(), kCall2UninitializePlugin);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing

namespace kestrom::aviutl::plugins::testing {
namespace {

// Two objects on one DLL without the concurrent flag, in one process: the
// first one's job holds the DLL while its plug-in works.
class Output2SharedDll : public ::testing::Test {
protected:
    void SetUp() override {
        first = std::make_unique<OutputPlugin>(dll.Path().c_str(), TestHosting());
        second = std::make_unique<OutputPlugin>(dll.Path().c_str(), TestHosting());
        dll.Control().events[0] = go.get();
        dll.ClearLog();
    }
    // Releases a plug-in that is still waiting on the event when a test ends early, before the
    // members are destroyed.
    void TearDown() override { go.Set(); }

    // Declared first and so destroyed last, after both objects that use the DLL.
    TestOutput2Dll dll;
    Event go;
    std::unique_ptr<OutputPlugin> first;
    std::unique_ptr<OutputPlugin> second;
    FakeOutputInfo info;
};

TEST_F(Output2SharedDll, ASecondObjectWaitingForTheDllEndsAtItsDispose) {
    KESTROM_SKIP_WHEN_HOSTED("objects on one DLL share it within one process; each host process has its own copy");
    // The plug-in waits inside its output call until the test lets it go.
    dll.Script({{kOp2Wait, 0}});
    bool result = false;
    std::thread job([&] { result = first->Execute(&info); });
    while (dll.Count(kCall2OutputBegin) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> returned{false};
    // A value that ConfigText would not give, so the nullopt checked at the end must have come
    // from the call.
    std::optional<std::wstring> text = L"unset";
    std::thread waiting([&] {
        text = second->ConfigText();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned.load()) << "the DLL's calls overlapped";
    // Only the second object is disposed while the first one's job still holds the DLL, so this
    // Dispose must not wait for that job.
    const auto started = std::chrono::steady_clock::now();
    second->Dispose();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    // Polls for about a second instead of joining, which could block without end. The event is set
    // only afterwards, so a return seen here is due to the Dispose and not to the DLL becoming
    // free.
    for (int i = 0; i < 1000 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned.load()) << "the waiting call did not see its object's Dispose";
    go.Set();
    job.join();
    waiting.join();
    EXPECT_EQ(text, std::nullopt);
    EXPECT_TRUE(result);
}

TEST_F(Output2SharedDll, CallerCodeInAJobCallbackMayWaitForAnotherThreadOnTheSameDll) {
    KESTROM_SKIP_WHEN_HOSTED("objects on one DLL share it within one process; each host process has its own copy");
    dll.Script({{kOp2GetVideo, 0, 0}});
    std::optional<std::wstring> text;
    info.hook = [&](const std::string& name) {
        if (name != "GetOutputImage") return;
        // The job's thread stands in the caller's hook until another thread has finished a call on
        // the same DLL. That works only if the job does not keep the DLL to itself while the
        // caller's code runs.
        std::thread other([&] { text = second->ConfigText(); });
        other.join();
    };
    std::atomic<bool> ended{false};
    bool result = false;
    std::thread job([&] {
        result = first->Execute(&info);
        ended = true;
    });
    // Gives up after at least ten seconds, so that a deadlock is reported as a failure and does
    // not hang the test run.
    for (int i = 0; i < 10000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended) {
        job.detach();
        FAIL() << "the job and the other thread wait for each other";
    }
    job.join();
    EXPECT_TRUE(result);
    // The other thread must get the plug-in's real text, not the nullopt of a call that was cut
    // short.
    EXPECT_EQ(text, std::optional<std::wstring>(L"quality: high"));
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
