/*
 * Lets threads in by turn, going by three things kept under a short inner lock: the holder, its
 * depth and the waiters counted by turn. The inner lock is free while a Hold lives; Hold's
 * destructor comes back through Release(). Every waiter tests FreeFor() for itself, so the order
 * comes from the counts and not from who wakes first.
 */
#include "output/turn_taking_mutex.hpp"

#include <mutex>

#include "output/short_waits.hpp"

namespace kestrom::aviutl::plugins::output {

bool TurnTakingMutex::FreeFor(Turn turn) const noexcept {
    if (_holder != std::thread::id{}) return false;
    // LongWorker (2) checks counts 0 and 1, Plugin (0) checks none. A turn's own count is left
    // out, or a waiter would block itself.
    for (int ahead = 0; ahead < static_cast<int>(turn); ++ahead) {
        if (_waiting[ahead] != 0) return false;
    }
    return true;
}

TurnTakingMutex::Hold TurnTakingMutex::TryTake() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(_state);
    if (_holder == self) {
        ++_depth;
    } else if (_holder == std::thread::id{}) {
        _holder = self;
        _depth = 1;
    } else {
        return {};
    }
    return Hold(*this);
}

TurnTakingMutex::Hold TurnTakingMutex::Take(Turn turn) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(_state);
    if (_holder == self) {
        ++_depth;
        return Hold(*this);
    }
    if (!FreeFor(turn)) {
        // Counted as waiting from here on, so that those behind it wait for
        // it while it watches too.
        int& waiting = _waiting[static_cast<int>(turn)];
        ++waiting;
        if (WatchingPays()) {
            lock.unlock();
            // On success the test returns with the lock still held, so no thread can get in before
            // the holder is set.
            WatchFor([&] {
                lock.lock();
                if (FreeFor(turn)) return true;
                lock.unlock();
                return false;
            });
            if (!lock.owns_lock()) lock.lock();
        }
        _released.wait(lock, [&] { return FreeFor(turn); });
        --waiting;
    }
    _holder = self;
    _depth = 1;
    return Hold(*this);
}

void TurnTakingMutex::Release() noexcept {
    const std::lock_guard lock(_state);
    if (--_depth > 0) return;
    _holder = std::thread::id{};
    for (const int waiting : _waiting) {
        if (waiting != 0) {
            // All are woken, since a single wake-up could reach a thread whose turn has not come.
            _released.notify_all();
            return;
        }
    }
}

}  // namespace kestrom::aviutl::plugins::output
