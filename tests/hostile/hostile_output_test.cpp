// Output plug-ins that break the rules of their interface: asking for frame
// numbers and audio ranges at the ends of the 32-bit range, calling on
// after the abort query said 1 (also after a disposal from another thread),
// calling back from other threads (also several at once), from their exit
// entry, and after their job has ended. Every request that reaches the
// caller gets its data, every other one a valid aborting answer; the plug-in
// checks every frame it receives, and nothing is left behind.

#include "kestrom/aviutl/plugins/output_plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <thread>

#include "robust_support/hostile_output_dll.hpp"
#include "robust_support/pattern_output_info.hpp"
#include "robust_support/process_resources.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;

struct HostileJob {
    const char* mode;
    bool result;                                 // what Execute returns
    std::function<void(PatternOutputInfo&)> steer;
    std::function<void(const HostileJobResult&, const PatternOutputInfo&)> check;
    // Set for a case whose caller fails: Execute raises its error instead.
    const char* failingCallerName = nullptr;
};

void AllFramesGood(const HostileJobResult& r, const PatternOutputInfo& info) {
    EXPECT_EQ(r.framesGood, info.frameCount);
    EXPECT_EQ(r.framesBad, 0);
    EXPECT_EQ(r.nullFrames, 0);
    EXPECT_EQ(r.audioBad, 0);
    EXPECT_GT(r.audioGood, 0);
}

class HostileOutput : public ::testing::TestWithParam<HostileJob> {
protected:
    HostileOutputDll dll;
};

TEST_P(HostileOutput, GetsDataOrValidAnswersAndLeavesNothingBehind) {
    const HostileJob& c = GetParam();
    OutputPlugin plugin(dll.Path().c_str());
    const ResourceGrowth growth = MeasureGrowth(20, 300, [&](int i) {
        if (HasFailure()) return;
        SCOPED_TRACE(::testing::Message() << "job " << i);
        const int id = i % kHostileJobSlots;
        std::memset(static_cast<void*>(&dll.Job(id)), 0, sizeof(HostileJobResult));
        PatternOutputInfo info(c.mode, id);
        if (c.steer) c.steer(info);
        if (c.failingCallerName != nullptr) {
            EXPECT_THROW(plugin.Execute(&info), InvalidOutputDataException);
        } else {
            EXPECT_EQ(plugin.Execute(&info), c.result);
        }
        const HostileJobResult& r = dll.Job(id);
        EXPECT_EQ(r.started, 1);
        EXPECT_EQ(r.finished, 1);
        c.check(r, info);
    });
    EXPECT_TRUE(StaysFlat(growth));
    EXPECT_EQ(dll.Control().unknownJobs, 0);
    EXPECT_EQ(dll.Control().initCalls, dll.Control().exitCalls);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, HostileOutput,
    ::testing::Values(
        HostileJob{"frames", true, nullptr, AllFramesGood},
        HostileJob{"thread", true, nullptr,
                   [](const HostileJobResult& r, const PatternOutputInfo& info) {
                       AllFramesGood(r, info);
                       EXPECT_GT(r.threadCalls, 0);
                   }},
        HostileJob{"huge", true, nullptr,
                   [](const HostileJobResult& r, const PatternOutputInfo&) {
                       // Numbers go to the caller unchanged; the caller answers
                       // each, so every frame request gets a frame, and an
                       // audio request gets what the caller gave.
                       const int* a = r.hugeAnswers;
                       for (int k : {kHugeVideoMax, kHugeVideoMin, kHugeVideoExYuy2Max, kHugeVideoExYc48Minus1,
                                     kHugeVideoExOddFormat, kHugeAudioMaxPointer, kHugeAudioNegativePointer,
                                     kHugeAudioMinLengthPointer, kHugeAudioNullReadedPointer}) {
                           EXPECT_EQ(a[k], 1) << "answer " << k;
                       }
                       EXPECT_EQ(a[kHugeAudioMaxReaded], 48000);
                       EXPECT_EQ(a[kHugeAudioNegativeReaded], 0);
                       EXPECT_EQ(a[kHugeAudioMinLengthReaded], 0);
                       EXPECT_EQ(a[kHugeFlagMin], 0);
                       EXPECT_EQ(a[kHugeRestTime], 1);
                   }},
        HostileJob{"afterabort", false,
                   [](PatternOutputInfo& info) {
                       auto asked = std::make_shared<std::atomic<int>>(0);
                       info.aborted = [asked] { return ++*asked > 20; };
                   },
                   [](const HostileJobResult& r, const PatternOutputInfo&) {
                       EXPECT_EQ(r.abortSeen, 1);
                       EXPECT_EQ(r.callsAfterAbort, 400);
                       EXPECT_EQ(r.nullAfterAbort, 0);
                       EXPECT_EQ(r.framesBad, 0);
                       EXPECT_EQ(r.nullFrames, 0);
                   }},
        HostileJob{"concurrent", true, nullptr,
                   [](const HostileJobResult& r, const PatternOutputInfo&) {
                       EXPECT_EQ(r.nullFrames, 0);
                       EXPECT_GT(r.threadCalls, 0);
                   }},
        HostileJob{"scribble", true, nullptr, AllFramesGood},
        // The record overwritten, and the caller failing at its fifth frame:
        // the zero frames that follow still have the size the plug-in was
        // told, not one read back from the garbage.
        HostileJob{"scribble", false,
                   [](PatternOutputInfo& info) {
                       auto frames = std::make_shared<int>(0);
                       PatternOutputInfo* self = &info;
                       info.before = [=](CallerMember member) {
                           if (member == CallerMember::GetOutputImage && ++*frames == 5) self->frameShortBy = 1;
                       };
                   },
                   [](const HostileJobResult& r, const PatternOutputInfo&) {
                       EXPECT_EQ(r.framesGood, 4);
                       EXPECT_GT(r.framesZero, 0);
                       EXPECT_EQ(r.framesBad + r.nullFrames, 0);
                   },
                   "scribble_failing_caller"},
        HostileJob{"exitcalls", true, nullptr,
                   [](const HostileJobResult& r, const PatternOutputInfo& info) {
                       AllFramesGood(r, info);
                       // From the exit entry: answered, but not by the caller.
                       EXPECT_EQ(r.callsAfterAbort, 1);
                       EXPECT_EQ(r.nullAfterAbort, 0);
                       EXPECT_EQ(info.Calls(CallerMember::GetOutputImage), info.frameCount);
                   }}),
    [](const auto& info) {
        return std::string(info.param.failingCallerName != nullptr ? info.param.failingCallerName : info.param.mode);
    });

TEST(HostileOutputDisposal, CallsAfterTheAbortOfADisposalAreAnsweredUntilTheJobEnds) {
    HostileOutputDll dll;
    for (int round = 0; round < 20 && !::testing::Test::HasFailure(); ++round) {
        OutputPlugin plugin(dll.Path().c_str());
        std::memset(static_cast<void*>(&dll.Job(round)), 0, sizeof(HostileJobResult));
        PatternOutputInfo info("afterabort", round);
        bool result = true;
        std::thread job([&] { result = plugin.Execute(&info); });
        while (dll.Job(round).framesAsked < 50) std::this_thread::yield();
        plugin.Dispose();
        // Dispose returned after the job had ended: the plug-in's calls after
        // the abort are all done.
        const HostileJobResult& r = dll.Job(round);
        EXPECT_EQ(r.finished, 1);
        EXPECT_EQ(r.callsAfterAbort, 400);
        EXPECT_EQ(r.nullAfterAbort, 0);
        EXPECT_EQ(r.framesBad, 0);
        job.join();
        EXPECT_FALSE(result);
    }
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// A plug-in that pins itself and leaves a thread calling the callbacks of
// its ended job, while new jobs run on other objects. The stale calls reach
// no caller; every new job still gets exactly its own frames.
TEST(HostileOutputLeftovers, CallbacksOfEndedJobsReachNoCallerWhileNewJobsRun) {
    HostileOutputDll dll(HostileOutputDll::CopyUnderOwnName(L"hostile_pinned"));
    OutputPlugin leaving(dll.Path().c_str());
    OutputPlugin working(dll.Path().c_str());
    int id = 0;
    for (int round = 0; round < 40 && !::testing::Test::HasFailure(); ++round) {
        PatternOutputInfo left("leftover", id++);
        EXPECT_TRUE(leaving.Execute(&left));
        const long leftAsked = left.Calls(CallerMember::GetOutputImage);
        for (int k = 0; k < 3; ++k) {
            PatternOutputInfo info("frames", id);
            EXPECT_TRUE(working.Execute(&info));
            AllFramesGood(dll.Job(id), info);
            ++id;
        }
        // The ended job's caller heard nothing more.
        EXPECT_EQ(left.Calls(CallerMember::GetOutputImage), leftAsked);
    }
    dll.Control().stopLeftovers = 1;
    while (dll.Control().leftoverThreads > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(dll.Control().staleCalls, 0);
    std::printf("stale calls through ended jobs' callbacks: %ld, of which answered with data: %ld\n",
                dll.Control().staleCalls, dll.Control().staleAnswers);
}

}  // namespace

// Configuration sizes a plug-in should never report, and a configuration
// path the library cannot use: every operation answers false, an existing
// file stays as it was, and jobs still run.
TEST(HostileOutputConfig, ImpossibleSizesAndAnUnusablePathAreRefused) {
    HostileOutputDll dll(HostileOutputDll::CopyUnderOwnName(L"hostile_config"));
    OutputPlugin plugin(dll.Path().c_str());
    const std::wstring config = plugin.PluginConfigFilePath();
    ASSERT_TRUE(plugin.SavePluginConfig());
    const std::wstring before = config + L".kept";
    ASSERT_TRUE(::CopyFileW(config.c_str(), before.c_str(), FALSE));

    const ResourceGrowth growth = MeasureGrowth(2, 50, [&](int) {
        for (std::int32_t size : {INT_MAX, INT_MAX / 2 + 1, 0, -1, INT_MIN}) {
            dll.Control().configSizes[0] = dll.Control().configSizes[1] = size;
            EXPECT_FALSE(plugin.SavePluginConfig()) << size;
        }
    });
    EXPECT_TRUE(StaysFlat(growth));
    // The file is the one saved first.
    std::ifstream a(std::filesystem::path(config), std::ios::binary), b(std::filesystem::path(before), std::ios::binary);
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));
    a.close();
    b.close();

    // A folder where the file should be: nothing reads or replaces it.
    ASSERT_TRUE(::DeleteFileW(config.c_str()));
    ASSERT_TRUE(::CreateDirectoryW(config.c_str(), nullptr));
    dll.Control().configSizes[0] = dll.Control().configSizes[1] = 16;
    EXPECT_FALSE(plugin.LoadPluginConfig());
    EXPECT_FALSE(plugin.SavePluginConfig());
    PatternOutputInfo info("frames", 7);
    std::memset(static_cast<void*>(&dll.Job(7)), 0, sizeof(HostileJobResult));
    EXPECT_TRUE(plugin.Execute(&info));
    EXPECT_EQ(dll.Job(7).framesGood, info.frameCount);
    ::RemoveDirectoryW(config.c_str());
    ::DeleteFileW(before.c_str());
    EXPECT_EQ(dll.Control().initCalls, dll.Control().exitCalls);
}
