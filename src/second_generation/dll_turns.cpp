/*
 * Hands out turns on one DLL: exclusive ones that a thread may nest, shared ones that overlap, and
 * a separate job slot with its own owner and depth. Enter and EnterJob wait through WaitFor, and
 * the Turn they return undoes its own count in Release when it is left or destroyed. One mutex
 * guards the counts, and one condition variable wakes the waiters to check theirs again.
 */
#include "second_generation/dll_turns.hpp"

#include <chrono>

namespace kestrom::aviutl::plugins::second_generation {

namespace {

// How often a waiting call asks whether it is still wanted.
constexpr std::chrono::milliseconds kStopPoll{5};

}  // namespace

DllTurns::Turn& DllTurns::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        Leave();
        _turns = other._turns;
        _shared = other._shared;
        _job = other._job;
        other._turns = nullptr;
    }
    return *this;
}

void DllTurns::Turn::Leave() noexcept {
    // A moved-from or already left turn has no _turns, so its count is released only once.
    if (_turns == nullptr) return;
    _turns->Release(_shared, _job);
    _turns = nullptr;
}

template <typename Free>
bool DllTurns::WaitFor(std::unique_lock<std::mutex>& lock, Free free, const Stop& stop) {
    while (!free()) {
        if (stop) {
            // Asked without the lock: it may run caller code.
            lock.unlock();
            const bool stopped = stop();
            lock.lock();
            if (stopped && !free()) return false;
            // The turn may have come free while the lock was dropped, its notification already
            // past; without this check the call could sleep the full 5 ms for nothing.
            if (free()) break;
            _changed.wait_for(lock, kStopPoll);
        } else {
            _changed.wait(lock);
        }
    }
    return true;
}

DllTurns::Turn DllTurns::Enter(bool shared, const Stop& stop) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(_mutex);
    // Nested in this thread's own exclusive turn: counted as part of it.
    if (_depth > 0 && _owner == self) {
        ++_depth;
        // Exclusive even when a shared turn was asked for: Release must lower _depth, since
        // _readers was not raised.
        return Turn(this, false, false);
    }
    if (shared) {
        if (!WaitFor(lock, [&] { return _depth == 0; }, stop)) return Turn();
        ++_readers;
        return Turn(this, true, false);
    }
    if (!WaitFor(lock, [&] { return _depth == 0 && _readers == 0; }, stop)) return Turn();
    _owner = self;
    _depth = 1;
    return Turn(this, false, false);
}

DllTurns::Turn DllTurns::EnterJob(const Stop& stop) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(_mutex);
    if (_jobDepth > 0 && _jobOwner == self) {
        ++_jobDepth;
        return Turn(this, false, true);
    }
    // Looks at neither _depth nor _readers, so holding the slot alone keeps no other call out.
    if (!WaitFor(lock, [&] { return _jobDepth == 0; }, stop)) return Turn();
    _jobOwner = self;
    _jobDepth = 1;
    return Turn(this, false, true);
}

void DllTurns::Release(bool shared, bool job) noexcept {
    {
        std::lock_guard lock(_mutex);
        if (job) {
            if (--_jobDepth == 0) _jobOwner = std::thread::id();
        } else if (shared) {
            --_readers;
        } else if (--_depth == 0) {
            _owner = std::thread::id();
        }
    }
    _changed.notify_all();
}

DllTurns::TurnGivenUp::TurnGivenUp(DllTurns& turns) noexcept : _turns(turns) {
    {
        std::lock_guard lock(_turns._mutex);
        if (_turns._depth == 0 || _turns._owner != std::this_thread::get_id()) return;
        // Nesting is dropped whole: at depth 2 both outer Turns still exist, and the destructor
        // restores 2 so that their releases count down to 0.
        _depth = _turns._depth;
        _turns._depth = 0;
        _turns._owner = std::thread::id();
    }
    _turns._changed.notify_all();
}

DllTurns::TurnGivenUp::~TurnGivenUp() {
    if (_depth == 0) return;
    // Back before the plug-in's code runs on; no Stop: the plug-in waits.
    std::unique_lock lock(_turns._mutex);
    _turns._changed.wait(lock, [&] { return _turns._depth == 0 && _turns._readers == 0; });
    _turns._owner = std::this_thread::get_id();
    _turns._depth = _depth;
}

}  // namespace kestrom::aviutl::plugins::second_generation
