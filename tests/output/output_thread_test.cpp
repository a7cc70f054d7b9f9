// Jobs and threads: a second Execute while a job runs, ending a job from
// another thread (also while the plug-in is still loading), disposal and
// destruction from inside the job, several objects running jobs at once,
// and the fixed number of entry-point sets.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#ifndef KESTROM_TEST_OTHER_BITNESS_BUILD
#include "output/first_generation/entry_points.hpp"
#endif
#include "output_test_support.hpp"
#include "support/test_event.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Long enough for a thread that should block to show that it does not, and
// for a thread about to call into the library to get there.
void GiveTime() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

void WaitUntilSet(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

std::vector<std::uint8_t> BottomUp(std::vector<std::uint8_t> frame, std::int32_t width, std::int32_t height) {
    const std::size_t stride = BgrStride(width);
    std::vector<std::uint8_t> flipped(frame.size());
    for (std::int32_t r = 0; r < height; ++r) {
        std::copy_n(frame.begin() + r * stride, stride, flipped.begin() + (height - 1 - r) * stride);
    }
    return flipped;
}

class OutputThreads : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = std::make_unique<OutputPlugin>(dll.Path().c_str(), TestHosting());
        dll.Control().events[0] = started.get();
        dll.Control().events[1] = go.get();
        dll.ClearLog();
    }

    TestOutputDll dll;
    std::unique_ptr<OutputPlugin> plugin;
    FakeOutputInfo info;
    Event started, go;
};

TEST_F(OutputThreads, ExecuteWhileAJobRunsReturnsFalseAndLeavesItAlone) {
    dll.Script({{kOpSignal, 0}, {kOpWait, 1}, {kOpIsAbort}});
    bool result = false;
    std::thread job([&] { result = plugin->Execute(&info); });
    ASSERT_TRUE(started.Wait());
    FakeOutputInfo other;
    EXPECT_FALSE(plugin->Execute(&other));
    EXPECT_FALSE(plugin->Execute(nullptr));
    EXPECT_TRUE(other.CallNames().empty());
    go.Set();
    job.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(dll.Count(kCallOutputBegin), 1);
    EXPECT_EQ(dll.Entries(kCallIsAbort).at(0).result, 0);
}

TEST_F(OutputThreads, TwoExecutesAtTheSameMomentStartOneJob) {
    dll.Script({{kOpWait, 1}});
    for (int round = 0; round < 8; ++round) {
        go.Reset();
        std::atomic<bool> start{false};
        std::atomic<int> finished{0};
        std::array<int, 2> results{-1, -1};
        std::array<FakeOutputInfo, 2> infos;
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&, t] {
                while (!start.load()) std::this_thread::yield();
                results[t] = plugin->Execute(&infos[t]) ? 1 : 0;
                ++finished;
            });
        }
        start = true;
        // The loser returns at once; the winner waits inside outputFunc.
        for (int i = 0; i < 2000 && finished.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        GiveTime();
        EXPECT_EQ(finished.load(), 1);
        go.Set();
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(std::count(results.begin(), results.end(), 1), 1) << "round " << round;
    }
    EXPECT_EQ(dll.Count(kCallOutputBegin), 8);
}

TEST_F(OutputThreads, DisposeFromAnotherThreadAbortsAndWaitsForOutputFunc) {
    dll.Script({{kOpSignal, 0}, {kOpWait, 1}, {kOpStopIfAbort}, {kOpGetVideo, 0}});
    bool result = false;
    std::thread job([&] { result = plugin->Execute(&info); });
    ASSERT_TRUE(started.Wait());

    std::atomic<bool> disposing{false}, disposed{false};
    int outputEndsWhenDisposed = -1, exitsWhenDisposed = -1;
    std::thread disposer([&] {
        disposing = true;
        plugin->Dispose();
        outputEndsWhenDisposed = dll.Count(kCallOutputEnd);
        exitsWhenDisposed = dll.Count(kCallExit);
        disposed = true;
    });
    WaitUntilSet(disposing);
    GiveTime();
    EXPECT_FALSE(disposed.load()) << "Dispose returned while outputFunc ran";
    go.Set();
    disposer.join();
    job.join();

    // The next abort query answered 1 without asking the caller, and the
    // plug-in stopped; Execute reports the plug-in's own result.
    EXPECT_EQ(dll.Entries(kCallIsAbort).at(0).result, 1);
    EXPECT_EQ(dll.Count(kCallStopped), 1);
    EXPECT_EQ(info.CallCount("IsOutputAborted"), 0);
    EXPECT_TRUE(result);
    EXPECT_EQ(outputEndsWhenDisposed, 1);
    EXPECT_EQ(exitsWhenDisposed, 1);
    // The job's state was freed once and the object is idle: a new job runs.
    dll.ClearLog();
    dll.Script({{kOpIsAbort}, {kOpGetVideo, 0}});
    EXPECT_TRUE(plugin->Execute(&info));
    EXPECT_EQ(dll.Entries(kCallIsAbort).at(0).result, 0);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(OutputThreads, DisposeWhileThePluginIsStillLoadingWaitsAndFreesNothingInUse) {
    dll.Control().initSignalEvent = 0;
    dll.Control().initWaitEvent = 1;
    dll.Script({{kOpIsAbort}, {kOpGetVideo, 0}});
    bool result = false;
    std::thread job([&] { result = plugin->Execute(&info); });
    ASSERT_TRUE(started.Wait());  // inside initFunc

    std::atomic<bool> disposing{false}, disposed{false};
    std::thread disposer([&] {
        disposing = true;
        plugin->Dispose();
        disposed = true;
    });
    WaitUntilSet(disposing);
    GiveTime();
    EXPECT_FALSE(disposed.load());
    go.Set();
    disposer.join();
    job.join();

    EXPECT_TRUE(result);
    // The record and the callbacks were intact when the plug-in used them.
    EXPECT_EQ(dll.Control().seenInfo.imageWidth, info.width);
    EXPECT_STREQ(dll.Control().seenSavePath, "C:\\out\\movie.avi");
    EXPECT_EQ(dll.Entries(kCallIsAbort).at(0).result, 1);
    EXPECT_EQ(dll.Data(dll.Entries(kCallGetVideo).at(0)), BottomUp(PatternFrame(4, 2, 0), 4, 2));
    EXPECT_EQ(dll.Count(kCallExit), 1);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(OutputThreads, DisposeOnTheJobsOwnThreadIsRefusedAtOnce) {
    int refused = 0;
    info.hook = [&](const std::string& name) {
        if (name != "GetOutputImage") return;
        try {
            plugin->Dispose();
        } catch (const std::logic_error&) {
            ++refused;
        }
    };
    // On the job's thread, and on a thread of the plug-in's own.
    dll.Script({{kOpGetVideo, 0}, {kOpThread, 1}, {kOpGetVideo, 1}, {kOpIsAbort}});
    EXPECT_TRUE(plugin->Execute(&info));
    EXPECT_EQ(refused, 2);
    // The refusal changed nothing: the job was not aborted.
    EXPECT_EQ(dll.Entries(kCallIsAbort).at(0).result, 0);
    const auto frames = dll.Entries(kCallGetVideo);
    EXPECT_NE(frames.at(1).thread, frames.at(0).thread);
    EXPECT_EQ(dll.Data(frames.at(1)), BottomUp(PatternFrame(4, 2, 1), 4, 2));
}

TEST_F(OutputThreads, UncaughtRefusalEndsTheJobWithThatFailure) {
    info.hook = [&](const std::string& name) {
        if (name == "GetOutputImage") plugin->Dispose();
    };
    dll.Script({{kOpGetVideo, 0}, {kOpIsAbort}});
    EXPECT_THROW(plugin->Execute(&info), std::logic_error);
    EXPECT_EQ(dll.Entries(kCallIsAbort).at(0).result, 1);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(OutputThreads, DestroyingTheObjectInsideItsJobAbortsItAndReleasesThePlugin) {
    OutputPlugin* const raw = plugin.get();
    info.hook = [&](const std::string& name) {
        if (name == "GetOutputImage") plugin.reset();
    };
    dll.Script({{kOpGetVideo, 0}, {kOpIsAbort}, {kOpGetVideo, 1}});
    EXPECT_TRUE(raw->Execute(&info));
    EXPECT_EQ(plugin, nullptr);
    EXPECT_EQ(dll.Entries(kCallIsAbort).at(0).result, 1);
    // The job ran to its end on the host it kept alive.
    EXPECT_EQ(dll.Data(dll.Entries(kCallGetVideo).at(1)), BottomUp(PatternFrame(4, 2, 1), 4, 2));
    EXPECT_EQ(dll.Count(kCallExit), 1);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// A plug-in's thread is inside the caller's GetOutputImage when outputFunc
// returns; the job's end waits for that call. The caller's code there waits
// for another thread that calls Dispose or Execute on the same object, which
// must not need anything the ending job holds. A hang here is the failure:
// the test gives up after 60 s and ends the process, since the threads
// caught in it never return. Through a host process the leftover call is
// answered on the job's own thread, and the host hands it over when its
// output call returns, so the next job runs there too.
// The caller's code may then raise in that call (here in FrameProgress, whose
// answer the plug-in's thread logs): the job's result is taken by then, so
// Execute returns it and the failure is dropped, and the plug-in's thread
// gets the aborting answer.
TEST_F(OutputThreads, TheEndOfAJobWaitsForLeftoverCallsWithoutLockingOutDisposeOrExecute) {
    struct Case {
        const char* name;
        bool dispose;
        bool raise;
    };
    for (const Case& c : {Case{"Dispose", true, false}, Case{"Execute", false, false},
                          Case{"Dispose, then a failure", true, true}}) {
        SCOPED_TRACE(c.name);
        dll.ClearLog();
        started.Reset();
        Event leftoverEnded;
        dll.Control().events[2] = leftoverEnded.get();
        // The leftover thread's one call, then outputFunc returns as soon as
        // that call has reached the caller.
        const char* const call = c.raise ? "FrameProgress" : "GetOutputImage";
        if (c.raise) {
            dll.Script({{kOpDetach, 2}, {kOpRestTime, 3, 10}, {kOpSignal, 2}, {kOpWait, 0}});
        } else {
            dll.Script({{kOpDetach, 1}, {kOpGetVideo, 0}, {kOpWait, 0}});
        }
        FakeOutputInfo other;
        std::optional<bool> otherResult;
        FakeOutputInfo job;
        job.hook = [&](const std::string& name) {
            if (name != call) return;
            started.Set();
            // Until outputFunc has returned and the job's thread is ending it.
            while (dll.Count(kCallOutputEnd) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            GiveTime();
            std::thread([&] {
                if (c.dispose) {
                    plugin->Dispose();
                } else {
                    otherResult = plugin->Execute(&other);
                }
            }).join();
            if (c.raise) throw std::runtime_error("the caller failed after the job's end");
        };
        auto result = std::make_shared<std::atomic<int>>(-1);
        std::thread([&, result] {
            try {
                *result = plugin->Execute(&job) ? 1 : 0;
            } catch (const std::exception&) {
                *result = 2;
            }
        }).detach();
        for (int waited = 0; result->load() == -1 && waited < 60000; waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (result->load() == -1) {
            std::fprintf(stderr, "%s from inside a leftover call deadlocked with the job's end\n", c.name);
            std::fflush(stderr);
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
        EXPECT_EQ(result->load(), 1);
        EXPECT_EQ(job.CallCount(call), 1);
        if (!c.dispose) {
            // The ended job was no longer current: the next one ran.
            EXPECT_EQ(otherResult, std::optional<bool>(true));
            EXPECT_EQ(dll.Count(kCallOutputBegin), 2);
        }
        if (c.raise) {
            ASSERT_TRUE(leftoverEnded.Wait());
            EXPECT_EQ(dll.Entries(kCallRestTime).at(0).result, 0);
        }
    }
}

TEST(OutputThreadsMany, SeveralObjectsRunJobsAtOnceEachReachingItsOwnCaller) {
    constexpr int kJobs = 4;
    Event go;
    std::array<Event, kJobs> started;
    std::vector<std::unique_ptr<TestOutputDll>> dlls;
    std::vector<std::unique_ptr<OutputPlugin>> plugins;
    std::array<FakeOutputInfo, kJobs> infos;
    for (int i = 0; i < kJobs; ++i) {
        dlls.push_back(std::make_unique<TestOutputDll>());
        plugins.push_back(std::make_unique<OutputPlugin>(dlls[i]->Path().c_str(), TestHosting()));
        TestOutputControl& control = dlls[i]->Control();
        control.events[0] = started[i].get();
        control.events[1] = go.get();
        dlls[i]->Script({{kOpSignal, 0}, {kOpWait, 1}, {kOpFrames, 0, 5, -1, 2}, {kOpFrames, 0, 2, 0x32595559, 0},
                         {kOpGetAudio, 10, 20}});
        dlls[i]->ClearLog();
        infos[i].seed = static_cast<std::uint8_t>(40 * i + 1);
        infos[i].audio = [i](std::int32_t, std::int32_t length) {
            return std::vector<std::uint8_t>(static_cast<std::size_t>(length) * 4, static_cast<std::uint8_t>(i + 1));
        };
    }
    std::array<bool, kJobs> results{};
    std::vector<std::thread> threads;
    for (int i = 0; i < kJobs; ++i) threads.emplace_back([&, i] { results[i] = plugins[i]->Execute(&infos[i]); });
    for (auto& event : started) ASSERT_TRUE(event.Wait());
    // All jobs are inside outputFunc now, each holding its own entry points.
    go.Set();
    for (auto& thread : threads) thread.join();

    std::vector<std::uint64_t> getVideos;
    for (int i = 0; i < kJobs; ++i) {
        SCOPED_TRACE(::testing::Message() << "job " << i);
        EXPECT_TRUE(results[i]);
        getVideos.push_back(dlls[i]->Control().seenInfo.getVideo.value);
        const auto frames = dlls[i]->Entries(kCallGetVideo);
        ASSERT_EQ(frames.size(), 6u);
        for (std::int32_t f = 0; f < 6; ++f) {
            EXPECT_EQ(dlls[i]->Data(frames[f]), BottomUp(PatternFrame(4, 2, f, infos[i].seed), 4, 2)) << f;
        }
        EXPECT_EQ(dlls[i]->Entries(kCallGetVideoEx).size(), 3u);
        const auto audio = dlls[i]->Entries(kCallGetAudio).at(0);
        EXPECT_EQ(audio.result, 20);
        EXPECT_EQ(dlls[i]->Data(audio), std::vector<std::uint8_t>(80, static_cast<std::uint8_t>(i + 1)));
        EXPECT_EQ(infos[i].CallCount("GetOutputImage"), 9);
    }
    KESTROM_SKIP_WHEN_HOSTED("entry points are shared within one process; each host process has its own");
    std::sort(getVideos.begin(), getVideos.end());
    EXPECT_EQ(std::unique(getVideos.begin(), getVideos.end()), getVideos.end()) << "two jobs shared entry points";
}

TEST(OutputThreadsMany, AJobFindingNoFreeEntryPointSetIsRefused) {
    KESTROM_SKIP_WHEN_HOSTED("entry points are shared within one process; each host process has its own");
#ifndef KESTROM_TEST_OTHER_BITNESS_BUILD
    constexpr int kJobs = static_cast<int>(output::first_generation::kEntryPointSetCount);
    TestOutputDll dll;  // one module shared by every object
    dll.Script({{kOpIsAbort}});
    std::vector<std::unique_ptr<OutputPlugin>> plugins;
    for (int i = 0; i <= kJobs; ++i) plugins.push_back(std::make_unique<OutputPlugin>(dll.Path().c_str(), TestHosting()));

    Event release;
    std::atomic<int> waiting{0};
    FakeOutputInfo blocking;
    blocking.aborted = [&] {
        ++waiting;
        release.Wait(60000);
        return false;
    };
    std::vector<int> results(kJobs, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kJobs; ++i) {
        threads.emplace_back([&, i] { results[i] = plugins[i]->Execute(&blocking) ? 1 : 0; });
    }
    for (int i = 0; i < 4000 && waiting.load() < kJobs; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(waiting.load(), kJobs);

    FakeOutputInfo extra;
    try {
        plugins[kJobs]->Execute(&extra);
        ADD_FAILURE() << "a job started without entry points";
    } catch (const ApplicationException& e) {
        EXPECT_THAT(e.what(), HasSubstr(std::to_string(kJobs)));
    }
    release.Set();
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::count(results.begin(), results.end(), 1), kJobs);
    // The sets were given back.
    EXPECT_TRUE(plugins[kJobs]->Execute(&extra));
#endif
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
