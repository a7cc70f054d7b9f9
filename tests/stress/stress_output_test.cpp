// Output jobs under load: 64 OutputPlugin objects running jobs at once on
// 64 threads, every frame checked byte for byte at the plug-in's side; and
// objects disposed or destroyed from another thread at random moments of
// their jobs. Committed memory and handles stay flat across the rounds.
//
// The default run has the full load: 64 jobs of 300 frames at once (in 4
// rounds) and 200 ends. KESTROM_STRESS_FULL=1 in the environment runs 100
// rounds of the 64 jobs, for a longer look at memory and handles.

#include "kestrom/aviutl/plugins/output_plugin.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "robust_support/hostile_output_dll.hpp"
#include "robust_support/pattern_output_info.hpp"
#include "robust_support/process_resources.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
using Clock = std::chrono::steady_clock;

bool FullSize() {
    const char* full = std::getenv("KESTROM_STRESS_FULL");
    return full != nullptr && full[0] == '1';
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A reusable meeting point for a fixed number of threads (the standard
// library's barrier hangs with this toolchain's threads).
class Meeting {
public:
    explicit Meeting(int parties) : _parties(parties) {}
    void ArriveAndWait() {
        std::unique_lock lock(_mutex);
        const long generation = _generation;
        if (++_arrived == _parties) {
            _arrived = 0;
            ++_generation;
            _changed.notify_all();
            return;
        }
        _changed.wait(lock, [&] { return _generation != generation; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    const int _parties;
    int _arrived = 0;
    long _generation = 0;
};

// The 64 threads live across the rounds, so that the figures show the
// library's memory and handles, not those of thread creation.
TEST(OutputStress, SixtyFourJobsAtOnceGetEveryFrameIntact) {
    constexpr int kJobs = 64;
    constexpr int kFrames = 300;
    const int rounds = FullSize() ? 101 : 5;  // a warm-up, then two equal windows
    HostileOutputDll dll;
    std::vector<std::unique_ptr<OutputPlugin>> plugins;
    for (int i = 0; i < kJobs; ++i) plugins.push_back(std::make_unique<OutputPlugin>(dll.Path().c_str()));

    std::vector<std::unique_ptr<PatternOutputInfo>> infos(kJobs);
    std::vector<int> results(kJobs, -1);
    Meeting sync(kJobs + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kJobs; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < rounds; ++round) {
                sync.ArriveAndWait();  // the round's callers are ready
                try {
                    results[i] = plugins[i]->Execute(infos[i].get()) ? 1 : 0;
                } catch (const std::exception& e) {
                    std::printf("job %d raised: %s\n", i, e.what());
                }
                sync.ArriveAndWait();  // every job of the round has ended
            }
        });
    }

    long mostAtOnce = kJobs;
    const int window = (rounds - 1) / 2;
    ResourceGrowth growth{};
    growth.repetitions = window;
    const auto started = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        dll.ResetResults();
        // Every job waits in its output call until all of them are in theirs.
        dll.Control().gatherOutputs = kJobs;
        for (int i = 0; i < kJobs; ++i) {
            infos[i] = std::make_unique<PatternOutputInfo>("frames", i);
            infos[i]->width = 64 + i;  // each job its own size
            infos[i]->height = 36;
            infos[i]->frameCount = kFrames;
            results[i] = -1;
        }
        sync.ArriveAndWait();
        sync.ArriveAndWait();
        for (int i = 0; i < kJobs; ++i) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", job " << i);
            const HostileJobResult& r = dll.Job(i);
            EXPECT_EQ(results[i], 1);
            EXPECT_EQ(r.framesGood, kFrames);
            EXPECT_EQ(r.framesBad + r.framesZero + r.nullFrames, 0);
            EXPECT_EQ(r.audioBad, 0);
            EXPECT_EQ(r.audioGood, kFrames / 10);
        }
        mostAtOnce = std::min(mostAtOnce, static_cast<long>(dll.Control().mostOutputsRunning));
        if (round == 0) growth.before = ProcessResources::Now();
        if (round == window) growth.middle = ProcessResources::Now();
        if (round == 2 * window) growth.after = ProcessResources::Now();
    }
    const double seconds = Seconds(Clock::now() - started);
    for (auto& thread : threads) thread.join();

    std::printf("%d rounds of %d jobs x %d frames: %.1f s, %.0f frames/s checked at the plug-in, %ld output calls "
                "at once in every round; memory %+lld bytes, handles %+lld over %d rounds (the smaller of two windows)\n",
                rounds, kJobs, kFrames, seconds, rounds * kJobs * kFrames / seconds, mostAtOnce,
                static_cast<long long>(growth.Memory()), static_cast<long long>(growth.Handles()), window);
    EXPECT_EQ(mostAtOnce, kJobs);
    EXPECT_TRUE(StaysFlat(growth, {2 << 20, 8}));
    plugins.clear();
    EXPECT_EQ(dll.Control().initCalls, dll.Control().exitCalls);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// A job of some thousands of frames, ended from the test's thread after a
// random delay: before the job has registered, while the plug-in loads,
// while it writes, or after it has finished. Half the ends are Dispose(),
// half the destruction of the object; a destruction comes only once the job
// has registered, as no object may be destroyed while a call into it is
// still being entered.
TEST(OutputStress, DisposalsAtRandomMomentsEndEveryJobCleanly) {
    const int disposals = 200;
    constexpr int kDisposalFrames = 20000;
    HostileOutputDll dll;
    std::mt19937 random(20261222);

    // How long such a job takes here, to spread the moments over it.
    Clock::duration jobTime{};
    {
        OutputPlugin plugin(dll.Path().c_str());
        PatternOutputInfo info("frames", 0);
        info.frameCount = kDisposalFrames;
        const auto start = Clock::now();
        EXPECT_TRUE(plugin.Execute(&info));
        jobTime = Clock::now() - start;
    }
    const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(jobTime) * 5 / 4;

    int aborted = 0, completed = 0, beforeTheJob = 0;
    const ResourceGrowth growth = MeasureGrowth(10, (disposals - 10) / 2, [&](int i) {
        if (::testing::Test::HasFailure()) return;
        const int id = i % kHostileJobSlots;
        std::memset(static_cast<void*>(&dll.Job(id)), 0, sizeof(HostileJobResult));
        auto plugin = std::make_unique<OutputPlugin>(dll.Path().c_str());
        PatternOutputInfo info("frames", id);
        info.frameCount = kDisposalFrames;
        std::atomic<int> result{-1};
        OutputPlugin* const object = plugin.get();
        std::thread job([&] {
            try {
                result = object->Execute(&info) ? 1 : 0;
            } catch (...) {
                result = 2;
            }
        });
        const bool destroy = i % 2 != 0;
        // The job registers before it reads the caller's first property.
        if (destroy) {
            while (info.Calls(CallerMember::OutputTypes) == 0) std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (spread.count() + 1)));
        const bool registered = info.Calls(CallerMember::OutputTypes) > 0;
        if (destroy) {
            plugin.reset();
        } else {
            plugin->Dispose();
        }
        // A job that was current has ended when the end returns.
        const HostileJobResult& r = dll.Job(id);
        const long startedAtEnd = r.started;
        if (registered) {
            EXPECT_EQ(startedAtEnd, 1);
            EXPECT_EQ(r.finished, 1);
        }
        job.join();
        plugin.reset();

        EXPECT_EQ(r.started, 1);
        EXPECT_EQ(r.finished, 1);
        EXPECT_EQ(r.framesBad + r.framesZero + r.nullFrames, 0);
        if (result == 0) {
            EXPECT_EQ(r.abortSeen, 1);
            ++aborted;
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(r.framesGood, info.frameCount);
            ++(startedAtEnd == 0 ? beforeTheJob : completed);
        }
    });
    std::printf("%d ends at random moments over a %.1f ms job: %d aborted it, %d came after it had finished, %d "
                "came before it had started; memory %+lld bytes, handles %+lld\n",
                disposals, Seconds(jobTime) * 1000, aborted, completed, beforeTheJob,
                static_cast<long long>(growth.Memory()), static_cast<long long>(growth.Handles()));
    EXPECT_GT(aborted, 0);
    EXPECT_TRUE(StaysFlat(growth, {2 << 20, 8}));
    EXPECT_EQ(dll.Control().initCalls, dll.Control().exitCalls);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

}  // namespace
