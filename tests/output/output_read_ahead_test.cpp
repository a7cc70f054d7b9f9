// Jobs with read-ahead: the plug-in receives exactly the frames, audio and
// answers of the same job without it, whatever it asks for in whatever
// order and format, also when the caller aborts or fails; the caller is
// never called by two threads at once, never further ahead than the depth,
// and not at all once Execute has returned; an end from another thread, or
// a Dispose from caller code on the worker thread, leaves nothing running.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output/banded_conversion.hpp"
#include "output/frame_packing.hpp"
#include "output/read_ahead.hpp"
#include "platform/processor_affinity.hpp"
#include "output_test_support.hpp"
#include "support/watched_output_info.hpp"
#include "support/read_ahead_support.hpp"
#include "support/test_hosting.hpp"
#include "support/test_processors.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

constexpr std::int32_t kYuy2 = 0x32595559;
constexpr std::int32_t kYc48 = 0x38344359;
constexpr std::int32_t kFrames = 30;

struct JobOutcome {
    std::vector<std::string> seen;
    std::string result;  // "true", "false" or the failure's text
};

struct Case {
    const char* name;
    std::vector<TestOutputStep> script;
    // Sets up the caller's answers for one job (fresh state each time).
    std::function<void(FakeOutputInfo&)> caller;
    // The caller's answers follow the count of its abort queries, which
    // through a host process is a matter of timing (the state is polled).
    bool countsAbortQueries = false;
};

class OutputReadAhead : public ::testing::Test {
protected:
    void SetUp() override { plugin = std::make_unique<OutputPlugin>(dll.Path().c_str(), TestHosting()); }

    void Script(const std::vector<TestOutputStep>& steps) {
        ASSERT_LT(steps.size(), std::size(dll.Control().script));
        std::size_t i = 0;
        for (const auto& step : steps) dll.Control().script[i++] = step;
        dll.Control().script[i] = TestOutputStep{};
    }

    static void Describe(FakeOutputInfo& info) {
        info.width = 64;
        info.height = 48;
        info.frameCount = kFrames;
        info.sampleCount = FrameEnd(kFrames);
    }

    // Runs the case's job once at `depth` and checks how the caller was
    // called.
    JobOutcome Run(const Case& c, std::int32_t depth) {
        SCOPED_TRACE(::testing::Message() << c.name << ", depth " << depth);
        Script(c.script);
        dll.ClearLog();
        FakeOutputInfo info;
        Describe(info);
        if (c.caller) c.caller(info);
        WatchedOutputInfo watched(info);
        watched.JobThread(::GetCurrentThreadId());
        watched.pluginFrame = [this] { return FurthestFrameAsked(); };
        // A frame or audio block still read after the next one was asked
        // for would reach the plug-in spoilt.
        watched.poisonOnDataCall = true;
        plugin->ReadAheadDepth(depth);
        JobOutcome outcome;
        try {
            outcome.result = plugin->Execute(&watched) ? "true" : "false";
        } catch (const std::exception& e) {
            outcome.result = e.what();
        }
        watched.Close();
        outcome.seen = Seen(dll);
        EXPECT_EQ(watched.Overlaps(), 0);
        EXPECT_TRUE(watched.OtherThreadsEnded());
        const std::int32_t deepest = depth == OutputPlugin::kReadAheadAsPluginAsks ? 4 : std::max(depth, 0);
        EXPECT_LE(watched.MostAhead(), deepest);
        if (depth == 0) {
            EXPECT_EQ(watched.OtherThreadCount(), 0u);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(watched.CallsAfterClose(), 0);
        return outcome;
    }

    // The furthest frame the plug-in has asked for so far (its requests are
    // logged before they are made).
    std::int32_t FurthestFrameAsked() const {
        const TestOutputControl& control = const_cast<TestOutputDll&>(dll).Control();
        const long count = control.logCount;
        std::int32_t furthest = -1;
        for (long i = std::min<long>(count, static_cast<long>(std::size(control.log))) - 1; i >= 0; --i) {
            const auto& e = control.log[i];
            if (e.call == kCallGetVideo || e.call == kCallGetVideoEx) furthest = std::max(furthest, e.a);
        }
        return furthest;
    }

    TestOutputDll dll;
    std::unique_ptr<OutputPlugin> plugin;
};

std::vector<TestOutputStep> FramesWithTheirAudio(std::int32_t frames, std::int32_t format) {
    std::vector<TestOutputStep> steps;
    for (std::int32_t n = 0; n < frames; ++n) {
        steps.push_back({kOpGetVideoEx, n, format});
        steps.push_back({kOpGetAudio, FrameEnd(n), FrameEnd(n + 1) - FrameEnd(n)});
    }
    return steps;
}

TEST_F(OutputReadAhead, ThePluginReceivesWhatItWouldReceiveWithout) {
    const std::vector<Case> cases = {
        {"YUY2 frames with each frame's audio", FramesWithTheirAudio(15, kYuy2), nullptr},
        {"formats by turns, frames skipped, asked again and past the end",
         {{kOpGetVideo, 0}, {kOpGetVideoEx, 1, kYc48}, {kOpGetVideoEx, 2, kYc48}, {kOpGetVideo, 2},
          {kOpGetVideoEx, 3, 0}, {kOpGetVideoEx, 7, kYuy2}, {kOpGetVideoEx, 6, kYuy2}, {kOpGetVideoEx, 8, kYuy2},
          {kOpFrames, 9, 20, kYc48}, {kOpFrames, 0, 4, -1}, {kOpGetVideoEx, 29, kYuy2}, {kOpGetVideoEx, 30, kYuy2},
          {kOpGetVideoEx, 12, 0x12345678}},
         nullptr},
        {"audio in equal blocks, with and without a count, overlapping and past the end",
         {{kOpGetAudio, 0, 1000, 1, 4000}, {kOpGetAudio, 1000, 1000, 1, 4000}, {kOpGetAudio, 2000, 1000},
          {kOpGetAudio, 3000, 1000}, {kOpGetAudio, 3500, 500}, {kOpGetAudio, 4000, 500},
          {kOpGetAudio, FrameEnd(kFrames) - 100, 1000}},
         nullptr},
        {"frames with their flags, one frame's flags failing",
         [] {
             std::vector<TestOutputStep> steps;
             for (std::int32_t n = 0; n < 15; ++n) {
                 steps.push_back({kOpGetVideoEx, n, kYuy2});
                 steps.push_back({kOpGetFlag, n});
             }
             return steps;
         }(),
         [](FakeOutputInfo& info) {
             info.flags = [](std::int32_t frame) {
                 if (frame == 9) throw std::runtime_error("no flags for frame 9");
                 return frame % 3 == 0 ? OutputVideoFrameFlags::KeyFrame : OutputVideoFrameFlags::None;
             };
         }},
        {"flags asked before their frame, twice, and for frames never fetched",
         {{kOpGetFlag, 3}, {kOpGetVideoEx, 0, kYuy2}, {kOpGetFlag, 0}, {kOpGetVideoEx, 1, kYuy2}, {kOpGetFlag, 1},
          {kOpGetFlag, 5}, {kOpGetFlag, 2}, {kOpGetVideoEx, 2, kYuy2}, {kOpGetFlag, 2}, {kOpGetFlag, 2},
          {kOpGetVideoEx, 6, kYuy2}, {kOpGetFlag, 4}, {kOpGetFlag, 6}},
         [](FakeOutputInfo& info) {
             info.flags = [](std::int32_t frame) { return static_cast<OutputVideoFrameFlags>(frame * 5 % 4); };
         }},
        {"audio asked out of turn while the next large frames are converted",
         [] {
             std::vector<TestOutputStep> steps;
             for (std::int32_t n = 0; n < 12; ++n) {
                 steps.push_back({kOpGetVideoEx, n, kYuy2});
                 steps.push_back({kOpGetAudio, 40000 - n * 1000, 500});
             }
             return steps;
         }(),
         [](FakeOutputInfo& info) {
             info.width = 1280;
             info.height = 720;
         }},
        {"the caller aborts at its fifth abort query",
         {{kOpFrames, 0, kFrames - 1, kYuy2, 1}},
         [](FakeOutputInfo& info) {
             auto queries = std::make_shared<int>(0);
             info.aborted = [queries] { return ++*queries >= 5; };
         },
         true},
        {"a frame the caller hands over short fails the job there",
         {{kOpFrames, 0, kFrames - 1, kYuy2, 1}, {kOpGetAudio, 0, 100}},
         [](FakeOutputInfo& info) {
             info.frames = [](std::int32_t frame) {
                 return frame == 6 ? std::vector<std::uint8_t>(3) : PatternFrame(64, 48, frame);
             };
         }},
        {"the caller's failure for a frame the plug-in never asks for is not raised",
         {{kOpFrames, 0, 5, kYuy2}, {kOpGetAudio, 0, 100}},
         [](FakeOutputInfo& info) {
             info.frames = [](std::int32_t frame) {
                 if (frame == 7) throw std::runtime_error("frame 7 cannot be read");
                 return PatternFrame(64, 48, frame);
             };
         }},
    };
    for (const Case& c : cases) {
        if (c.countsAbortQueries && HostedRun()) continue;
        const JobOutcome direct = Run(c, 0);
        ASSERT_FALSE(direct.seen.empty()) << c.name;
        for (std::int32_t depth : {1, 4, OutputPlugin::kReadAheadAsPluginAsks, OutputPlugin::kReadAheadMaxDepth}) {
            const JobOutcome ahead = Run(c, depth);
            EXPECT_EQ(ahead.result, direct.result) << c.name << ", depth " << depth;
            EXPECT_EQ(ahead.seen, direct.seen) << c.name << ", depth " << depth;
        }
    }
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
    KESTROM_SKIP_WHEN_HOSTED("the case whose caller counts its abort queries: they are polled through a host process");
}

// Buffers the workers cannot allocate (a program short of address space)
// only cost the read-ahead: the job gives the plug-in what it gives without.
TEST_F(OutputReadAhead, WorkersThatCannotAllocateLeaveTheJobAsWithout) {
    static std::atomic<DWORD> jobThread{0};
    jobThread = ::GetCurrentThreadId();
    struct SeamInstalled {
        SeamInstalled() {
            output::HandOverBuffer::SetAllocationSeam([](std::uint32_t) {
                if (::GetCurrentThreadId() != jobThread.load()) throw std::bad_alloc();
            });
        }
        ~SeamInstalled() { output::HandOverBuffer::SetAllocationSeam(nullptr); }
    };
    const Case c{"YUY2 frames with each frame's audio", FramesWithTheirAudio(12, kYuy2), nullptr};
    const JobOutcome direct = Run(c, 0);
    ASSERT_EQ(direct.result, "true");
    const SeamInstalled seam;
    for (std::int32_t depth : {1, OutputPlugin::kReadAheadMaxDepth}) {
        const JobOutcome ahead = Run(c, depth);
        EXPECT_EQ(ahead.result, direct.result) << "depth " << depth;
        EXPECT_EQ(ahead.seen, direct.seen) << "depth " << depth;
    }
}

TEST_F(OutputReadAhead, TheNextFramesAndAudioAreAskedForOnAnotherThreadUpToTheDepth) {
    // The plug-in waits after frame 0 and its audio until the caller has
    // been asked for frame 4 and for frame 4's audio, which only the worker
    // can do meanwhile.
    Event go;
    dll.Control().events[1] = go.get();
    std::thread safeguard([&] { go.Wait(20000), go.Set(); });
    std::vector<TestOutputStep> steps = FramesWithTheirAudio(1, kYuy2);
    steps.push_back({kOpWait, 1});
    for (const TestOutputStep& step : FramesWithTheirAudio(10, kYuy2)) {
        if (step.a != 0) steps.push_back(step);
    }
    Script(steps);
    FakeOutputInfo info;
    Describe(info);
    WatchedOutputInfo watched(info);
    watched.JobThread(::GetCurrentThreadId());
    watched.pluginFrame = [this] { return FurthestFrameAsked(); };
    std::atomic<int> reached{0};
    watched.onImage = [&](std::int32_t frame) {
        if (frame == 4 && ++reached == 2) go.Set();
    };
    watched.onAudio = [&](std::int32_t start) {
        if (start == FrameEnd(4) && ++reached == 2) go.Set();
    };
    plugin->ReadAheadDepth(4);
    EXPECT_TRUE(plugin->Execute(&watched));
    go.Set();
    safeguard.join();
    EXPECT_EQ(dll.Entries(kCallWait).size(), 1u);
    EXPECT_EQ(reached.load(), 2);
    const std::vector<std::int32_t> ahead = watched.FramesOnOtherThreads();
    ASSERT_GE(ahead.size(), 4u);
    EXPECT_EQ(std::vector<std::int32_t>(ahead.begin(), ahead.begin() + 4), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_GE(watched.AudioOnOtherThreads(), 4);
    EXPECT_LE(watched.MostAhead(), 4);
    EXPECT_EQ(watched.Overlaps(), 0);
    EXPECT_TRUE(watched.OtherThreadsEnded());
    EXPECT_EQ(dll.Entries(kCallGetVideoEx).size(), 10u);
    EXPECT_EQ(dll.Entries(kCallGetAudio).size(), 10u);
}

TEST_F(OutputReadAhead, DisposeFromAnotherThreadEndsTheJobWithNothingLeftRunning) {
    // Frame 0, a wait until the worker has asked for frame 1, then frames
    // until the abort query answers 1.
    Script({{kOpGetVideoEx, 0, kYuy2}, {kOpWait, 1}, {kOpFrames, 1, 99999, kYuy2, 1}});
    Event go;
    dll.Control().events[1] = go.get();
    std::thread safeguard([&] { go.Wait(20000), go.Set(); });
    FakeOutputInfo info;
    Describe(info);
    info.frameCount = 100000;
    WatchedOutputInfo watched(info);
    Event running;
    watched.onImage = [&](std::int32_t frame) {
        if (frame == 1) go.Set();
        if (frame >= 20) running.Set();
    };
    plugin->ReadAheadDepth(8);
    std::atomic<int> result{-1};
    std::thread job([&] {
        watched.JobThread(::GetCurrentThreadId());
        result = plugin->Execute(&watched) ? 1 : 0;
    });
    ASSERT_TRUE(running.Wait());
    plugin->Dispose();
    job.join();
    go.Set();
    safeguard.join();
    watched.Close();
    EXPECT_EQ(result.load(), 1);  // the plug-in's own result
    EXPECT_EQ(dll.Count(kCallStopped), 1);  // it stopped at the abort answer
    EXPECT_TRUE(watched.OtherThreadsEnded());
    EXPECT_GE(watched.OtherThreadCount(), 1u);
    EXPECT_EQ(watched.Overlaps(), 0);

    // Every frame the plug-in got was the right one: the same job without
    // read-ahead, as far as the first one went, gives the same bytes.
    const std::vector<std::string> ahead = Seen(dll);
    const auto asked = dll.Entries(kCallGetVideoEx);
    ASSERT_GE(asked.size(), 12u);  // frame 20 was asked for at most 8 ahead
    Script({{kOpFrames, 0, static_cast<std::int32_t>(asked.size()) - 1, kYuy2}});
    dll.Control().events[1] = nullptr;
    dll.ClearLog();
    plugin->ReadAheadDepth(0);
    FakeOutputInfo direct;
    Describe(direct);
    direct.frameCount = 100000;
    EXPECT_TRUE(plugin->Execute(&direct));
    const auto directFrames = dll.Entries(kCallGetVideoEx);
    ASSERT_EQ(directFrames.size(), asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i].checksum, directFrames[i].checksum) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(watched.CallsAfterClose(), 0);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(OutputReadAhead, DisposeFromCallerCodeOnTheWorkerIsRefusedLikeOneInAHandler) {
    Script({{kOpGetVideoEx, 0, kYuy2}, {kOpWait, 1}, {kOpFrames, 1, 10, kYuy2}});
    Event go;
    dll.Control().events[1] = go.get();
    std::thread safeguard([&] { go.Wait(20000), go.Set(); });
    FakeOutputInfo info;
    Describe(info);
    WatchedOutputInfo watched(info);
    watched.JobThread(::GetCurrentThreadId());
    std::atomic<int> refused{0};
    watched.onImage = [&](std::int32_t frame) {
        if (frame != 1) return;
        try {
            plugin->Dispose();
        } catch (const std::logic_error&) {
            ++refused;
        }
        go.Set();
    };
    plugin->ReadAheadDepth(2);
    EXPECT_TRUE(plugin->Execute(&watched));
    go.Set();
    safeguard.join();
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(dll.Entries(kCallGetVideoEx).size(), 11u);
    EXPECT_TRUE(watched.OtherThreadsEnded());
}

// The mechanism alone: Stop ends the worker and keeps no prepared frame,
// so a request after it is packed anew, on the requesting thread.
class CountingSource final : public output::ReadAheadSource {
public:
    std::int32_t PackFrame(int frame, output::FrameFormat, output::HandOverBuffer& buffer,
                           output::AheadFrame*) override {
        {
            std::lock_guard lock(mutex);
            packed.push_back({frame, std::this_thread::get_id()});
        }
        buffer.Reserve(frameBytes);
        std::memcpy(buffer.Data(), &frame, 4);
        return static_cast<std::int32_t>(frameBytes);
    }
    output::PackedAudio PackAudio(int, int, bool, output::AudioFormat, output::HandOverBuffer& buffer,
                                  bool) override {
        buffer.Reserve(0);
        return {};
    }
    bool MayPrepare() const noexcept override { return true; }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return packed.size();
    }

    std::mutex mutex;
    std::vector<std::pair<int, std::thread::id>> packed;
    std::uint32_t frameBytes = 4;
};

// Bands converted on their own, in any order, give the bytes of the whole
// frame in every format.
TEST(ReadAheadMechanism, BandsOfAFrameGiveTheWholeFramesBytesInEveryFormat) {
    constexpr std::int32_t kWidth = 37, kHeight = 23;
    const std::vector<std::uint8_t> bytes = PatternFrame(kWidth, kHeight, 5);
    const output::CallerFrame src{bytes, kWidth, kHeight};
    const std::int32_t frameSize = static_cast<std::int32_t>(bytes.size()) + 16;
    for (const output::FrameFormat format : {output::FrameFormat::Bgr, output::FrameFormat::Yuy2,
                                             output::FrameFormat::Yc48, output::FrameFormat::Pa64,
                                             output::FrameFormat::Hf64}) {
        SCOPED_TRACE(static_cast<int>(format));
        output::HandOverBuffer whole, banded;
        const std::uint32_t size = output::ReserveFrame(src, format, frameSize, whole);
        std::memset(whole.Data(), 0xAA, size);
        output::PutFrameRows(src, format, Yuy2ScaleType::Compressed, Yuy2UVType::Average, 0, kHeight, whole);
        ASSERT_EQ(output::ReserveFrame(src, format, frameSize, banded), size);
        std::memset(banded.Data(), 0x55, size);
        for (const auto& [first, rows] : std::vector<std::pair<std::int32_t, std::int32_t>>{{6, 17}, {0, 5}, {5, 1}}) {
            output::PutFrameRows(src, format, Yuy2ScaleType::Compressed, Yuy2UVType::Average, first, rows, banded);
        }
        EXPECT_EQ(std::memcmp(whole.Data(), banded.Data(), size), 0);
    }
}

// Conversions one after another that another thread keeps joining convert
// every row once each, and raise a band's failure only when every band is
// done.
TEST(ReadAheadMechanism, AJoinedConversionConvertsEveryRowOnceAndRaisesABandsFailure) {
    constexpr std::int32_t kRows = 1000;
    output::BandedConversion conversion;
    std::atomic<bool> running{true};
    std::thread helper([&] {
        while (running.load()) conversion.Help();
    });
    for (const bool failing : {false, true, false, false}) {
        std::vector<std::atomic<int>> converted(kRows);
        std::atomic<bool> helped{false};
        const auto run = [&] {
            conversion.Run(kRows, [&](std::int32_t first, std::int32_t rows) {
                if (std::this_thread::get_id() == helper.get_id()) helped = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                for (std::int32_t row = first; row < first + rows; ++row) ++converted[row];
                if (failing && first == 0) throw std::runtime_error("band 0 failed");
            });
        };
        if (failing) {
            EXPECT_THROW(run(), std::runtime_error);
        } else {
            run();
        }
        for (std::int32_t row = 0; row < kRows; ++row) ASSERT_EQ(converted[row].load(), 1) << row;
        EXPECT_TRUE(helped.load());
    }
    // Many short runs back to back, two threads joining each as eagerly as
    // they can: a band of one run is never taken in the next.
    std::thread second([&] {
        while (running.load()) conversion.Help();
    });
    for (std::int32_t run = 0; run < 2000; ++run) {
        const std::int32_t rows = 16 + run % 25;
        std::vector<std::atomic<int>> converted(rows);
        conversion.Run(rows, [&](std::int32_t first, std::int32_t count) {
            for (std::int32_t row = first; row < first + count; ++row) ++converted[row];
        });
        for (std::int32_t row = 0; row < rows; ++row) ASSERT_EQ(converted[row].load(), 1) << run << " " << row;
    }
    running = false;
    helper.join();
    second.join();
}

// A job sizes its threads' waits by the processors of the process's
// affinity mask, where a start on fewer processors (taskset under Wine, or
// the two-processor run of these tests) shows.
TEST(ReadAheadMechanism, TheUsableProcessorsAreThoseOfTheAffinityMask) {
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
    EXPECT_EQ(platform::UsableProcessorCount(), std::popcount(static_cast<std::uint64_t>(process)));
    if (kProcessorsLimited) {
        EXPECT_EQ(platform::UsableProcessorCount(), std::atoi(std::getenv("KESTROM_TEST_PROCESSORS")));
    }
}

TEST(ReadAheadMechanism, StopEndsTheWorkerAndKeepsNoPreparedFrame) {
    CountingSource source;
    output::ReadAhead readAhead(source, output::ReadAheadBounds{100, 0, 30, 1, 48000}, 4, 4);
    output::HandOverBuffer now;
    readAhead.Frame(0, output::FrameFormat::Bgr, now);
    for (int waited = 0; source.Count() < 5 && waited < 20000; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(source.Count(), 5u);  // frame 0 here, 1 to 4 on the worker
    readAhead.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(source.Count(), 5u);
    readAhead.Frame(1, output::FrameFormat::Bgr, now);
    ASSERT_EQ(source.Count(), 6u);
    EXPECT_EQ(source.packed.back(), std::make_pair(1, std::this_thread::get_id()));
    int frame = -1;
    std::memcpy(&frame, now.Data(), 4);
    EXPECT_EQ(frame, 1);
}

// Large frames: no more are prepared than fit in the byte budget, however
// deep the read-ahead may go.
TEST(ReadAheadMechanism, LargeFramesArePreparedOnlyAsFarAsTheByteBudgetGoes) {
    CountingSource source;
    source.frameBytes = static_cast<std::uint32_t>(output::ReadAhead::kByteBudget / 3 + 1);
    output::ReadAhead readAhead(source, output::ReadAheadBounds{100, 0, 30, 1, 48000}, 16, 16);
    output::HandOverBuffer now;
    readAhead.Frame(0, output::FrameFormat::Bgr, now);
    for (int waited = 0; source.Count() < 3 && waited < 20000; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(source.Count(), 3u);  // frame 0 here, two that fit ahead
    readAhead.Stop();
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
