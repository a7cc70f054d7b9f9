// Failures of the caller's IOutputInfo during a job. They are caught in the
// callback, never thrown through the plug-in's frames; the job turns into an
// aborting one, and Execute raises the failure after its clean-up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "output_test_support.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// One way for the caller to fail: steer prepares the fake caller, trigger is the script step that
// brings the failure up, and the other fields tell what must be seen afterwards.
struct FailureCase {
    const char* name;
    // A plain function pointer, so the table's lambdas cannot capture; whatever they need they
    // take from the info passed in.
    void (*steer)(FakeOutputInfo&);
    TestOutputStep trigger;
    const char* lastCall;     // the caller is asked nothing after it
    bool invalidData;         // InvalidOutputDataException, else the caller's own runtime_error
    const char* messagePart;
};

// Makes the fake throw whenever the named member is called. The message carries that name, so a
// test can tell which member broke. The name is captured by value because the hook outlives this
// call.
void Throws(FakeOutputInfo& info, std::string member) {
    info.hook = [member](const std::string& name) {
        if (name == member) throw std::runtime_error("caller broke in " + name);
    };
}

class OutputJobFailure : public ::testing::TestWithParam<FailureCase> {};

// Execute must throw, yet the plug-in must have been run to its end. The script's first step
// causes the failure and the following ones try all seven callbacks in the aborting state.
TEST_P(OutputJobFailure, AbortsTheJobAndIsRaisedAfterTheCleanUp) {
    const FailureCase& c = GetParam();
    TestOutputDll dll;
    OutputPlugin plugin(dll.Path().c_str(), TestHosting());
    // Drops whatever the constructor logged, so that the calls checked below belong to the job
    // alone.
    dll.ClearLog();
    FakeOutputInfo info;
    c.steer(info);
    // The step for frame 1 serves as a marker: no trigger asks for that frame, so its log entry
    // shows where the answers after the failure begin.
    dll.Script({c.trigger,
                {kOpGetVideoEx, 1, 0x32595559},
                {kOpGetVideo, 2},
                {kOpGetVideoEx, 3, 0x38344359},
                {kOpGetAudio, 0, 10},
                {kOpIsAbort},
                {kOpRestTime, 1, 2},
                {kOpUpdatePreview},
                {kOpGetFlag, 1}});
    // Handlers are tried in order, so the specific type stands before the general one. Each then
    // checks that it is the type the case expects. If Execute returns, FAIL ends the test here.
    try {
        plugin.Execute(&info);
        FAIL() << "Execute returned";
    } catch (const InvalidOutputDataException& e) {
        EXPECT_TRUE(c.invalidData) << e.what();
        EXPECT_THAT(e.what(), HasSubstr(c.messagePart));
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(c.invalidData) << e.what();
        EXPECT_THAT(e.what(), HasSubstr(c.messagePart));
    }
    // The plug-in ran to its end (outputFunc returned 1) and was released.
    const auto calls = dll.Calls();
    // This check is fatal because the next line steps back two entries from the end.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_THAT(std::vector(calls.end() - 2, calls.end()), ElementsAre(kCallOutputEnd, kCallExit));
    // Through a host process the abort state is polled, and not recorded.
    if (!HostedRun() || std::string(c.lastCall) != "IsOutputAborted") {
        // The failing request is the last thing the caller saw, although eight more steps followed
        // it in the script.
        EXPECT_EQ(info.CallNames().back(), c.lastCall);
    }

    // Every answer after the failure is the aborting one: frames of the
    // format asked for, zero-filled; audio with a count of 0; abort 1;
    // progress, preview and flags 0.
    const auto log = dll.Log();
    const auto after = std::find_if(log.begin(), log.end(), [](const auto& e) {
        return e.call == kCallGetVideoEx && e.a == 1;
    });
    // Without the marker the loop below would run over nothing and pass.
    ASSERT_NE(after, log.end());
    for (auto entry = after; entry != log.end(); ++entry) {
        SCOPED_TRACE(::testing::Message() << "call " << entry->call);
        switch (entry->call) {
            case kCallGetVideo:
            case kCallGetVideoEx:
                // Fatal, because the next line reads the frame's bytes.
                ASSERT_NE(entry->pointer, nullptr);
                EXPECT_THAT(dll.Data(*entry), Each(0));
                break;
            case kCallGetAudio:
                EXPECT_NE(entry->pointer, nullptr);
                EXPECT_EQ(entry->result, 0);
                break;
            case kCallIsAbort: EXPECT_EQ(entry->result, 1); break;
            case kCallRestTime:
            case kCallUpdatePreview:
            case kCallGetFlag: EXPECT_EQ(entry->result, 0); break;
            // The log goes on past the script with the end of the output and the exit, which have
            // no answer to check.
            default: break;
        }
    }
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// Cases that throw expect the caller's own message back, and cases with bad data expect a message
// that names the property or call at fault. The last call shows when the data is checked: height,
// frame size and sample size are asked for again at the request, after the record's own reads.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputJobFailure,
    ::testing::Values(
        FailureCase{"GetOutputImageRaises", [](FakeOutputInfo& i) { Throws(i, "GetOutputImage"); },
                    {kOpGetVideo, 0}, "GetOutputImage", false, "caller broke in GetOutputImage"},
        FailureCase{"ShortFrame",
                    [](FakeOutputInfo& i) {
                        // One byte too few: the fake's frame is 4 by 2, its stride 12, and 12 * 2
                        // - 1 = 23 is the number in the expected message. The info is captured by
                        // reference, so its size is taken at the request.
                        i.frames = [&i](std::int32_t) {
                            return std::vector<std::uint8_t>(BgrStride(i.width) * i.height - 1, 9);
                        };
                    },
                    {kOpGetVideoEx, 0, 0x32595559}, "OutputImageHeight", true, "GetOutputImage returned 23 bytes"},
        FailureCase{"EmptyFrame",
                    [](FakeOutputInfo& i) { i.frames = [](std::int32_t) { return std::vector<std::uint8_t>(); }; },
                    {kOpGetVideoEx, 0, 0x38344359}, "OutputImageHeight", true, "GetOutputImage returned 0 bytes"},
        FailureCase{"FrameSizeBelowAFrame", [](FakeOutputInfo& i) { i.frameSize = BgrStride(i.width) * i.height - 1; },
                    {kOpGetVideo, 0}, "OutputImageFrameSize", true, "OutputImageFrameSize is 23"},
        FailureCase{"NegativeHeight",
                    [](FakeOutputInfo& i) {
                        // The 64 bytes are more than two rows of 12 need, so the frame's length
                        // cannot be the reason for the refusal; only the sign of the height can.
                        i.height = -2;
                        i.frames = [](std::int32_t) { return std::vector<std::uint8_t>(64, 1); };
                    }, {kOpGetVideoEx, 0, 0x32595559},
                    "OutputImageHeight", true, "must not be negative"},
        FailureCase{"ZeroSampleSize", [](FakeOutputInfo& i) { i.sampleSize = 0; }, {kOpGetAudio, 0, 10},
                    "OutputAudioSampleSize", true, "OutputAudioSampleSize is 0"},
        FailureCase{"NegativeSampleSize", [](FakeOutputInfo& i) { i.sampleSize = -4; }, {kOpGetAudio, 0, 10},
                    "OutputAudioSampleSize", true, "OutputAudioSampleSize is -4"},
        FailureCase{"GetOutputAudioRaises", [](FakeOutputInfo& i) { Throws(i, "GetOutputAudio"); },
                    {kOpGetAudio, 0, 10}, "GetOutputAudio", false, "caller broke in GetOutputAudio"},
        FailureCase{"IsOutputAbortedRaises", [](FakeOutputInfo& i) { Throws(i, "IsOutputAborted"); }, {kOpIsAbort},
                    "IsOutputAborted", false, "caller broke in IsOutputAborted"},
        FailureCase{"ProgressCallbackRaises",
                    [](FakeOutputInfo& i) {
                        // The return type is spelled out because a body that only throws would be
                        // deduced as returning void.
                        i.progress = [](std::int32_t, std::int32_t) -> bool { throw std::runtime_error("progress broke"); };
                    },
                    {kOpRestTime, 1, 2}, "FrameProgress", false, "progress broke"},
        FailureCase{"PreviewCallbackRaises",
                    [](FakeOutputInfo& i) { i.preview = []() -> bool { throw std::runtime_error("preview broke"); }; },
                    {kOpUpdatePreview}, "UpdatePreview", false, "preview broke"},
        FailureCase{"GetVideoFrameFlagsRaises", [](FakeOutputInfo& i) { Throws(i, "GetVideoFrameFlags"); },
                    {kOpGetFlag, 0}, "GetVideoFrameFlags", false, "caller broke in GetVideoFrameFlags"}),
    [](const auto& info) { return std::string(info.param.name); });

// A sample size of 0 fails a job only when samples have to be counted. Compare the ZeroSampleSize
// case, where the same value with a count pointer raises.
TEST(OutputJobFailure, NullSampleCountPointerNeedsNoSampleSize) {
    TestOutputDll dll;
    OutputPlugin plugin(dll.Path().c_str(), TestHosting());
    FakeOutputInfo info;
    info.sampleSize = 0;
    // After start and length come the switch for a null count pointer and the number of bytes to
    // copy, here 10 samples of 4 bytes.
    dll.Script({{kOpGetAudio, 0, 10, 1, 40}});
    EXPECT_TRUE(plugin.Execute(&info));
    EXPECT_EQ(dll.Entries(kCallGetAudio).at(0).result, -1);
}

// The failure leaves the object idle, so that the next job runs (a failure
// while the record is filled, too: the job is ended, not left current).
TEST(OutputJobFailure, PropertyFailingWhileTheRecordIsFilledEndsTheJobBeforeLoading) {
    TestOutputDll dll;
    OutputPlugin plugin(dll.Path().c_str(), TestHosting());
    dll.ClearLog();
    FakeOutputInfo info;
    Throws(info, "OutputImageHeight");
    // The height is read while the record is filled, which comes before the module is loaded, so
    // the call list stays empty.
    EXPECT_THROW(plugin.Execute(&info), std::runtime_error);
    EXPECT_THAT(dll.Calls(), IsEmpty());
    info.hook = nullptr;
    EXPECT_TRUE(plugin.Execute(&info));
    // The log was not cleared in between, so a count of 1 also shows that the failed job never
    // reached the output call.
    EXPECT_EQ(dll.Count(kCallOutputBegin), 1);
}

TEST(OutputJobFailure, NextJobAfterAFailedOneAsksTheCallerAgain) {
    TestOutputDll dll;
    OutputPlugin plugin(dll.Path().c_str(), TestHosting());
    FakeOutputInfo info;
    // The script is set once and serves both jobs; the first fails on this step and the second
    // gets its frame from it.
    dll.Script({{kOpGetVideo, 0}});
    Throws(info, "GetOutputImage");
    EXPECT_THROW(plugin.Execute(&info), std::runtime_error);
    info.hook = nullptr;
    // Removes the failed job's entries, so that entry 0 below is the frame of the second job.
    dll.ClearLog();
    EXPECT_TRUE(plugin.Execute(&info));
    // The frame as the caller gave it, bottom-up: the two rows swapped.
    std::vector<std::uint8_t> expected = PatternFrame(4, 2, 0);
    // Rotating by one stride of 12 swaps the rows only because the frame has exactly two.
    std::rotate(expected.begin(), expected.begin() + BgrStride(4), expected.end());
    EXPECT_EQ(dll.Data(dll.Entries(kCallGetVideo).at(0)), expected);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
