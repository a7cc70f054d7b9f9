#pragma once

// A frame's conversion in bands of rows that other threads can join: the
// read-ahead's frame worker converts each frame it has prepared band by
// band, and the job's other threads, while they would otherwise wait (the
// audio worker with nothing to do, the plug-in's thread waiting for that
// frame or finding the worker barely ahead), take bands too. Each band is
// taken by one thread, and only from the conversion running at that
// moment; Run returns once every band is done, so what the bands read (the
// caller's frame) need only last until then.
//
// No more threads convert at once than the process has processors: a
// helper beyond them would only take a processor from a thread converting
// already, and the run would wait for its band.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

namespace kestrom::aviutl::plugins::output {

class BandedConversion {
public:
    using Convert = std::function<void(std::int32_t first, std::int32_t rows)>;

    // At most `threads` - 1 helpers at once besides the thread that runs
    // (at least one); by default as many as the process has processors.
    BandedConversion();
    explicit BandedConversion(int threads) noexcept;

    // Called on the running thread each time a run's bands can be taken,
    // for helpers that sleep until then.
    void OnBands(std::function<void()> opened) { _opened = std::move(opened); }

    // Converts rows [0, height) by `convert`, one band at a time, while
    // Help() may take bands on other threads; raises the first failure of
    // any band once every band is done. One Run at a time. `meanwhile`, if
    // any, runs once the bands can be taken and before this thread takes
    // one (other work of this thread, while the helpers begin).
    void Run(std::int32_t height, Convert convert, const std::function<void()>& meanwhile = {});
    // Takes bands of the conversion running now until none is left; does
    // nothing when none runs, or when as many helpers as allowed help now.
    void Help() noexcept;
    // The number of the run whose bands can be taken now (never 0); 0 when
    // none can.
    std::uint64_t OpenRun() const noexcept;

private:
    void TakeBands() noexcept;

    const int _maxHelpers;
    std::atomic<int> _helpers{0};
    std::function<void()> _opened;
    // The run's number in the high half, its band count and its next band
    // in the low halves of the low half: one word, so that a band is taken
    // by moving it on, which succeeds only while that run is the current
    // one, and never past that run's count.
    std::atomic<std::uint64_t> _claim{0};
    std::atomic<std::int32_t> _done{0};
    // Those of the current run: set before it is published in _claim, and
    // left alone until every band is done.
    Convert _convert;
    std::int32_t _height = 0;
    std::int32_t _bandRows = 0;
    std::mutex _failureMutex;
    std::exception_ptr _failure;
};

}  // namespace kestrom::aviutl::plugins::output
