#pragma once

// A recursive lock between a job's read-ahead workers and the plug-in's
// threads, taken by turns: a plug-in's thread that waits goes first, then
// the audio worker (whose turns are short), then the frame worker (a
// frame's decoding each turn). A worker takes it only when nobody ahead of
// it waits, so that a plug-in's call waits for at most the worker's current
// turn, never behind a run of them, and the audio worker never waits behind
// a frame it does not need. A thread that holds it already takes it again
// at once, whoever waits.
//
// Waits sleep in the process (platform/slim_lock.hpp), after watching for a
// moment where that pays (short_waits.hpp).

#include <thread>
#include <utility>

#include "platform/slim_lock.hpp"

namespace kestrom::aviutl::plugins::output {

class TurnTakingMutex {
public:
    // Who waits, first to last.
    enum class Turn { Plugin = 0, ShortWorker = 1, LongWorker = 2 };

    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept : _owner(std::exchange(other._owner, nullptr)) {}
        Hold& operator=(Hold&&) = delete;
        ~Hold() {
            if (_owner != nullptr) _owner->Release();
        }
        bool Holds() const noexcept { return _owner != nullptr; }

    private:
        friend class TurnTakingMutex;
        explicit Hold(TurnTakingMutex& owner) noexcept : _owner(&owner) {}
        TurnTakingMutex* _owner = nullptr;
    };

    Hold Take(Turn turn);
    // The lock if no other thread holds it; an empty hold otherwise.
    Hold TryTake();

private:
    static constexpr int kTurns = 3;
    // Under _state: whether `turn` may take the lock now.
    bool FreeFor(Turn turn) const noexcept;
    void Release() noexcept;

    platform::SlimLock _state;
    platform::SlimCondition _released;
    // Under _state: the holder and how often it took the lock; the threads
    // waiting, by turn.
    std::thread::id _holder;
    int _depth = 0;
    int _waiting[kTurns] = {};
};

}  // namespace kestrom::aviutl::plugins::output
