// Second-generation jobs with read-ahead: the plug-in receives exactly the
// frames (PA64, HF64, YUY2, YC48, BGR) and audio (16-bit, float) of the
// same job without it, also when it aborts or the caller fails; its
// read-ahead hint sets the depth when the caller left it to the plug-in,
// and not when the caller chose one.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output/hand_over_buffer.hpp"
#include "output2_test_support.hpp"
#include "support/watched_output_info.hpp"
#include "support/read_ahead_support.hpp"
#include "support/test_hosting.hpp"
#include "support/test_processors.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

// Four-character codes in little-endian order: 0x34364150 lies in memory as 50 41 36 34, the
// letters PA64.
constexpr std::int32_t kPa64 = 0x34364150, kHf64 = 0x34364648, kYuy2 = 0x32595559, kYc48 = 0x38344359;
// The same values as the Windows wave format tags for PCM and IEEE float.
constexpr std::int32_t kPcm = 1, kFloat = 3;
// Valid frames are 0 to 29; one script below also asks for 30, just past the end.
constexpr std::int32_t kFrames = 30;

struct Case {
    const char* name;
    std::vector<TestOutput2Step> script;
    // Adjusts the caller after Describe has filled it in; null leaves it as described. It runs
    // anew for each job, so state it creates is not carried from one depth to the next.
    std::function<void(FakeOutputInfo&)> caller;
    // The caller's answers follow the count of its abort queries, which
    // through a host process is a matter of timing (the state is polled).
    bool countsAbortQueries = false;
};

class Output2ReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = std::make_unique<OutputPlugin>(dll.Path().c_str(), TestHosting());
        // Slot 0 is the event that a {kOp2Wait, 0} step waits on. Only the handle is lent; the
        // fixture keeps ownership.
        dll.Control().events[0] = go.get();
    }

    void Script(const std::vector<TestOutput2Step>& steps) {
        // Strictly less, because n steps fill slots 0 to n - 1 and the closing default step needs
        // slot n. Without that step, the rest of a longer earlier script would still stand behind
        // the new one.
        ASSERT_LT(steps.size(), std::size(dll.Control().script));
        std::size_t i = 0;
        for (const auto& step : steps) dll.Control().script[i++] = step;
        dll.Control().script[i] = TestOutput2Step{};
    }

    static void Describe(FakeOutputInfo& info) {
        info.width = 33;  // odd: the last YUY2 pair repeats its pixel
        info.height = 20;
        info.frameCount = kFrames;
        // FrameEnd(n) serves as the first sample of frame n, so FrameEnd(kFrames) is the length of
        // the audio for all frames.
        info.sampleCount = FrameEnd(kFrames);
    }

    // Scans the log for the highest frame the plug-in has requested, or -1 before its first
    // request: requests for 0, 6 and 3 give 6. The cast is needed only because Control() is not
    // const; nothing is written.
    std::int32_t FurthestFrameAsked() const {
        const TestOutput2Control& control = const_cast<TestOutput2Dll&>(dll).Control();
        const long count = control.logCount;
        std::int32_t furthest = -1;
        // The count is clamped to the log's capacity, so that a job with more calls than the log
        // holds does not lead to a read past its end.
        for (long i = std::min<long>(count, static_cast<long>(std::size(control.log))) - 1; i >= 0; --i) {
            if (control.log[i].call == kCall2GetVideo) furthest = std::max(furthest, control.log[i].a);
        }
        return furthest;
    }

    // What two jobs are compared by. The result is "true", "false" or the exception's text, so a
    // failing job can be compared like a successful one.
    struct Outcome {
        std::vector<std::string> seen;
        std::string result;
        std::int32_t mostAhead = 0;
        std::vector<std::int32_t> framesAhead;
    };
    // One job of the script at `depth`; `deepest` bounds how far ahead the
    // caller may be asked.
    Outcome Run(const Case& c, std::int32_t depth, std::int32_t deepest,
                std::function<void(WatchedOutputInfo&)> watch = nullptr) {
        SCOPED_TRACE(::testing::Message() << c.name << ", depth " << depth);
        Script(c.script);
        // The log must be empty before the job, as both FurthestFrameAsked and Seen read it and
        // would otherwise count an earlier job's calls.
        dll.ClearLog();
        FakeOutputInfo info;
        Describe(info);
        if (c.caller) c.caller(info);
        WatchedOutputInfo watched(info);
        // Execute runs on this thread; marking it lets the watcher tell its calls from those made
        // on other threads.
        watched.JobThread(::GetCurrentThreadId());
        watched.pluginFrame = [this] { return FurthestFrameAsked(); };
        if (watch) watch(watched);
        plugin->ReadAheadDepth(depth);
        Outcome outcome;
        try {
            outcome.result = plugin->Execute(&watched) ? "true" : "false";
        } catch (const std::exception& e) {
            outcome.result = e.what();
        }
        // Closed as soon as the job is over, so that a request arriving later is counted as one
        // after the end.
        watched.Close();
        outcome.seen = Seen(dll);
        outcome.mostAhead = watched.MostAhead();
        outcome.framesAhead = watched.FramesOnOtherThreads();
        // The caller must not be entered by two threads at once, whatever the depth.
        EXPECT_EQ(watched.Overlaps(), 0);
        EXPECT_TRUE(watched.OtherThreadsEnded());
        EXPECT_LE(watched.MostAhead(), deepest);
        // Gives a worker that outlived the job a moment to betray itself by a late call.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(watched.CallsAfterClose(), 0);
        return outcome;
    }

    // Members are destroyed in reverse order, so the plug-in object goes before the DLL it was
    // loaded from.
    TestOutput2Dll dll;
    std::unique_ptr<OutputPlugin> plugin;
    Event go;
};

std::vector<TestOutput2Step> FramesWithTheirAudio(std::int32_t first, std::int32_t last, std::int32_t format,
                                                  std::int32_t audioFormat) {
    std::vector<TestOutput2Step> steps;
    for (std::int32_t n = first; n <= last; ++n) {
        steps.push_back({kOp2GetVideo, n, format});
        // The length is the difference of two ends, so neighbouring requests meet without gap or
        // overlap even if the samples per frame vary.
        steps.push_back({kOp2GetAudio, FrameEnd(n), FrameEnd(n + 1) - FrameEnd(n), audioFormat});
    }
    return steps;
}

TEST_F(Output2ReadAhead, ThePluginReceivesWhatItWouldReceiveWithout) {
    auto concat = [](std::vector<TestOutput2Step> a, const std::vector<TestOutput2Step>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases = {
        {"PA64 frames with float audio", FramesWithTheirAudio(0, 9, kPa64, kFloat), nullptr},
        {"HF64, then YUY2 and YC48 with 16-bit audio",
         concat(FramesWithTheirAudio(0, 4, kHf64, kPcm), FramesWithTheirAudio(5, 9, kYuy2, kPcm)), nullptr},
        {"every format by turns, skipping, with and without a count",
         {{kOp2Frames, 0, 5, 0}, {kOp2GetVideo, 6, kYc48}, {kOp2GetVideo, 3, kPa64}, {kOp2GetVideo, 4, kPa64},
          {kOp2GetVideo, 9, kHf64}, {kOp2GetVideo, 29, kYuy2}, {kOp2GetVideo, 30, kYuy2}, {kOp2GetVideo, 1, 0x99},
          {kOp2GetAudio, 0, 1000, kFloat, 1}, {kOp2GetAudio, 1000, 1000, kFloat, 1}, {kOp2GetAudio, 2000, 1000, kPcm},
          {kOp2GetAudio, 3000, 1000, 7}, {kOp2GetAudio, 4000, 1000, kPcm}},
         nullptr},
        {"the caller aborts at its fourth abort query",
         {{kOp2SetBufferSize, 3, 3}, {kOp2Frames, 0, kFrames - 1, kHf64, 1}},
         [](FakeOutputInfo& info) {
             // The counter is shared by copies of the function and starts at 0 for each job. The
             // first three queries answer false; the fourth and later ones answer true.
             auto queries = std::make_shared<int>(0);
             info.aborted = [queries] { return ++*queries >= 4; };
         },
         true},
        {"the caller's failure for a frame fails the job there",
         concat({{kOp2Frames, 0, kFrames - 1, kYuy2, 1}}, FramesWithTheirAudio(0, 1, kPa64, kFloat)),
         [](FakeOutputInfo& info) {
             info.frames = [](std::int32_t frame) {
                 // With read-ahead, frame 5 may be requested long before the plug-in wants it. The
                 // failure must still surface only when the plug-in gets there, or what it has
                 // seen would differ from the direct job.
                 if (frame == 5) throw std::runtime_error("frame 5 cannot be read");
                 return PatternFrame(33, 20, frame);
             };
         }},
    };
    for (const Case& c : cases) {
        if (c.countsAbortQueries && HostedRun()) continue;
        // The reference job: depth 0 with no frame allowed ahead of the plug-in.
        const Outcome direct = Run(c, 0, 0);
        for (std::int32_t depth : {2, OutputPlugin::kReadAheadAsPluginAsks, OutputPlugin::kReadAheadMaxDepth}) {
            // A negative depth leaves the choice to the plug-in, and then at most 4 frames ahead
            // are accepted; otherwise the depth itself is the bound, so 2 allows 2.
            const Outcome ahead = Run(c, depth, depth < 0 ? 4 : depth);
            EXPECT_EQ(ahead.result, direct.result) << c.name << ", depth " << depth;
            EXPECT_EQ(ahead.seen, direct.seen) << c.name << ", depth " << depth;
        }
    }
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
    // Placed last so that a hosted run still checks the other cases before it is reported as
    // skipped.
    KESTROM_SKIP_WHEN_HOSTED("the case whose caller counts its abort queries: they are polled through a host process");
}

// Buffers the workers cannot allocate (a program short of address space)
// only cost the read-ahead: the job gives the plug-in what it gives without.
TEST_F(Output2ReadAhead, WorkersThatCannotAllocateLeaveTheJobAsWithout) {
    KESTROM_SKIP_WHEN_HOSTED("the allocations that fail are made in the host process");
    // Static, so the seam's lambda can use it without a capture, and atomic, because other threads
    // read it.
    static std::atomic<DWORD> jobThread{0};
    jobThread = ::GetCurrentThreadId();
    struct SeamInstalled {
        SeamInstalled() {
            output::HandOverBuffer::SetAllocationSeam([](std::uint32_t) {
                if (::GetCurrentThreadId() != jobThread.load()) throw std::bad_alloc();
            });
        }
        // Removes the seam on every way out of the test, so later tests allocate normally.
        ~SeamInstalled() { output::HandOverBuffer::SetAllocationSeam(nullptr); }
    };
    const Case c{"PA64 frames with float audio", FramesWithTheirAudio(0, 9, kPa64, kFloat), nullptr};
    const Outcome direct = Run(c, 0, 0);
    // Without this, two jobs failing alike would pass as equal.
    ASSERT_EQ(direct.result, "true");
    // Installed after the reference job and kept for both depths below.
    const SeamInstalled seam;
    for (std::int32_t depth : {2, OutputPlugin::kReadAheadMaxDepth}) {
        const Outcome ahead = Run(c, depth, depth);
        EXPECT_EQ(ahead.result, direct.result) << "depth " << depth;
        EXPECT_EQ(ahead.seen, direct.seen) << "depth " << depth;
    }
}

// The plug-in gives its hint, asks for frame 0, then waits on event 0 (set
// by the test once the caller has been asked for the frame it expects as
// the deepest) and asks for the rest.
Case HintedJob(std::int32_t videoFrames) {
    return {"hinted job",
            {{kOp2SetBufferSize, videoFrames, 2}, {kOp2GetVideo, 0, kPa64}, {kOp2Wait, 0}, {kOp2Frames, 1, 20, kPa64}},
            nullptr};
}

TEST_F(Output2ReadAhead, ThePluginsHintSetsTheDepthWhenTheCallerLeftItToThePlugin) {
    struct HintCase {
        const char* name;
        std::int32_t depth, hint, deepest;
    };
    // Deepest is the frame that must be reached while the plug-in holds frame 0: a hint of 8 gives
    // 0 + 8 = 8, while the caller's own 3 stays 3 despite that hint.
    for (const HintCase& h : {HintCase{"hint 8", OutputPlugin::kReadAheadAsPluginAsks, 8, 8},
                              HintCase{"hint 1", OutputPlugin::kReadAheadAsPluginAsks, 1, 1},
                              HintCase{"the caller's 3 over a hint of 8", 3, 8, 3}}) {
        SCOPED_TRACE(h.name);
        ::ResetEvent(go.get());
        // Sets the event after two seconds at the latest. If the expected frame is never
        // requested, the job then ends and the checks below fail, instead of the plug-in waiting
        // on.
        std::thread safeguard([&] { go.Wait(2000), go.Set(); });
        const Outcome outcome = Run(HintedJob(h.hint), h.depth, h.deepest, [&](WatchedOutputInfo& w) {
            w.onImage = [&, deepest = h.deepest](std::int32_t frame) {
                // Releases the plug-in only once the caller has been asked for the deepest frame,
                // so the depth reached does not depend on timing.
                if (frame == deepest) go.Set();
            };
        });
        // Wakes the safeguard if it is still waiting; it must be joined before the thread object
        // is destroyed.
        go.Set();
        safeguard.join();
        EXPECT_EQ(outcome.result, "true");
        // Run only checks the upper bound; here the depth must be reached exactly.
        EXPECT_EQ(outcome.mostAhead, h.deepest);
        ASSERT_GE(outcome.framesAhead.size(), static_cast<std::size_t>(h.deepest));
        // Frames are prepared in order from 1, so with a depth of 8 index 7 holds frame 8.
        EXPECT_EQ(outcome.framesAhead.at(h.deepest - 1), h.deepest);
        EXPECT_EQ(dll.Entries(kCall2Wait).at(0).result, 1);
    }
}

TEST_F(Output2ReadAhead, AHintOfNothingPreparesNothing) {
    Case job{"hint 0", {{kOp2SetBufferSize, 0, 0}, {kOp2Frames, 0, 20, kYc48}, {kOp2GetAudio, 0, 800, kPcm},
                        {kOp2GetAudio, 800, 800, kPcm}, {kOp2GetAudio, 1600, 800, kPcm}}, nullptr};
    // A starting value that cannot pass the check, so the test fails if the image callback never
    // runs.
    std::size_t otherThreads = 99;
    Run(job, OutputPlugin::kReadAheadAsPluginAsks, 0, [&](WatchedOutputInfo& w) {
        w.onImage = [&](std::int32_t) { otherThreads = w.OtherThreadCount(); };
    });
    EXPECT_EQ(otherThreads, 0u);
    // Frames 0 to 20 inclusive make 21 requests: the plug-in still gets them all, with nothing
    // prepared ahead.
    EXPECT_EQ(dll.Entries(kCall2GetVideo).size(), 21u);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
