#pragma once

// How a job's threads wait for each other. Most waits are short (a frame's
// conversion, another thread's call to the caller): where each of the
// job's threads has a processor of its own, a wait first watches for up to
// a few milliseconds, yielding its processor, and only then sleeps. Where
// they share fewer processors, a watching thread takes the processor from
// the very thread it waits for (and looks busy to the system, which then
// may place two working threads on one processor): every wait sleeps at
// once.

#include <chrono>
#include <thread>

namespace kestrom::aviutl::plugins::output {

// Whether this process has a processor for each of a job's busy threads
// (the plug-in's, the frame worker, the audio worker) and one to spare.
bool WatchingPays() noexcept;

// Watches `done` for up to a few milliseconds; whether it became true.
template <typename Done>
bool WatchFor(Done done) {
    constexpr auto kWatch = std::chrono::milliseconds(3);
    const auto until = std::chrono::steady_clock::now() + kWatch;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace kestrom::aviutl::plugins::output
