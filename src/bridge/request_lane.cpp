/*
 * A hold of the lane is a nesting depth plus a generation number, both guarded by one mutex. A
 * first hold advances the generation and returns it as the ticket; the holder's nested Takes only
 * deepen it and get the same ticket. Give wakes waiters once the depth is back at zero.
 */
#include "bridge/request_lane.hpp"

#include <chrono>

namespace kestrom::aviutl::plugins::bridge {

std::uint64_t RequestLane::Take(DWORD milliseconds, const std::function<bool()>& takeOver) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock lock(_mutex);
    const std::thread::id self = std::this_thread::get_id();
    for (;;) {
        // Asked before the owner test, so a thread whose own hold was lost starts a new hold
        // instead of nesting in the lost one.
        if (_depth > 0 && takeOver && takeOver()) {
            _depth = 0;
        } else if (_depth > 0 && _holder == self) {
            ++_depth;
            return _generation;
        }
        if (_depth == 0) {
            _holder = self;
            _depth = 1;
            return ++_generation;
        }
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return 0;
        // Woken when it is freed; the millisecond is for `takeOver`.
        _freed.wait_for(lock, std::chrono::milliseconds(1));
    }
}

std::uint64_t RequestLane::TakeIfFree() noexcept {
    std::lock_guard lock(_mutex);
    if (_depth > 0) return 0;
    _holder = std::this_thread::get_id();
    _depth = 1;
    return ++_generation;
}

void RequestLane::Give(std::uint64_t ticket) noexcept {
    {
        std::lock_guard lock(_mutex);
        // Ticket 3 given back after a takeover made the generation 4 leaves the new hold's depth
        // alone.
        if (ticket == 0 || ticket != _generation || _depth == 0 || _holder != std::this_thread::get_id()) return;
        if (--_depth > 0) return;
    }
    _freed.notify_all();
}

void RequestLane::FreeLocked() noexcept {
    _depth = 0;
    ++_generation;
    _freed.notify_all();
}

}  // namespace kestrom::aviutl::plugins::bridge
