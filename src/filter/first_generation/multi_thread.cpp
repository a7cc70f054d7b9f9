/*
 * Runs one function on several threads at once and waits for them all. ExecMultiThread uses the
 * shared pool if it can lock it immediately and otherwise starts threads for that call; either way
 * the caller does id 0. In the pool, _mutex guards the job, its generation and the count of
 * workers still running, while the caller holds _busy through the whole of Run so that two jobs
 * never overlap.
 */
#include "filter/first_generation/multi_thread.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/processor_affinity.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {
namespace {

struct Job {
    abi::MultiThreadFunc func;
    int threadNum;
    void* param1;
    void* param2;
};

// Workers wait for a new generation of work, run their id and count down.
// They live as long as the process (never joined: a DLL's process end stops
// them); none holds a lock while the plug-in's function runs.
class Pool {
public:
    // The detached threads go on using this object, so a Pool must not be destroyed; ThePool
    // allocates one and does not delete it.
    explicit Pool(int threads) {
        for (int id = 1; id <= threads; ++id) std::thread([this, id] { Work(id); }).detach();
    }

    void Run(const Job& job) {
        {
            std::lock_guard lock(_mutex);
            // Job, count and generation change under one lock, so a woken worker sees a complete
            // job. The caller is not counted: 8 threads start _pending at 7.
            _job = job;
            _pending = job.threadNum - 1;
            ++_generation;
        }
        _wake.notify_all();
        job.func(0, job.threadNum, job.param1, job.param2);
        std::unique_lock lock(_mutex);
        // Returning sooner would let the caller release what param1 and param2 point to while
        // workers still use it.
        _done.wait(lock, [this] { return _pending == 0; });
    }

    std::mutex& busy() { return _busy; }

private:
    void Work(int id) {
        std::uint64_t seen = 0;
        for (;;) {
            Job job{};
            {
                std::unique_lock lock(_mutex);
                // Comparing generations keeps a worker from repeating a job after a spurious wake,
                // and lets one that was not yet waiting at the notify still find the work.
                _wake.wait(lock, [&] { return _generation != seen; });
                seen = _generation;
                job = _job;
            }
            job.func(id, job.threadNum, job.param1, job.param2);
            {
                std::lock_guard lock(_mutex);
                --_pending;
            }
            _done.notify_all();
        }
    }

    std::mutex _busy;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _done;
    Job _job{};
    int _pending = 0;
    std::uint64_t _generation = 0;
};

Pool& ThePool() {
    // Made on first use and kept: its threads outlive every filter object.
    static Pool* pool = new Pool(MultiThreadCount() - 1);
    return *pool;
}

void RunOnFreshThreads(const Job& job) {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(job.threadNum - 1));
    for (int id = 1; id < job.threadNum; ++id) {
        threads.emplace_back([job, id] { job.func(id, job.threadNum, job.param1, job.param2); });
    }
    job.func(0, job.threadNum, job.param1, job.param2);
    for (auto& thread : threads) thread.join();
}

}  // namespace

int MultiThreadCount() noexcept { return platform::UsableProcessorCount(); }

bool ExecMultiThread(abi::MultiThreadFunc func, void* param1, void* param2) noexcept {
    if (func == nullptr) return false;
    const Job job{func, MultiThreadCount(), param1, param2};
    // With one usable processor the caller does all the work and no pool is made.
    if (job.threadNum <= 1) {
        func(0, 1, param1, param2);
        return true;
    }
    try {
        Pool& pool = ThePool();
        std::unique_lock busy(pool.busy(), std::try_to_lock);
        if (busy.owns_lock()) {
            pool.Run(job);
        } else {
            RunOnFreshThreads(job);
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
