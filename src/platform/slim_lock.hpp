#pragma once

// A lock and a condition that block through the system's slim reader/writer
// lock and condition variable. The threads library's mutex and condition
// variable wait on kernel events, and under Wine every such wait and
// wake-up is a round trip through its server (tens of microseconds, more
// on a busy machine, and the server's own processor time on top); these
// wait in the process itself (a few microseconds), so a thread that has
// nothing to do can sleep instead of watching.
//
// SlimLock is not recursive; it meets the standard's Lockable, so
// std::unique_lock and std::lock_guard hold it.

#include <mutex>

namespace kestrom::aviutl::plugins::platform {

class SlimLock {
public:
    SlimLock() noexcept = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    void lock() noexcept;
    bool try_lock() noexcept;
    void unlock() noexcept;

private:
    friend class SlimCondition;
    void* _state = nullptr;  // the system's lock: one pointer, zero when free
};

class SlimCondition {
public:
    SlimCondition() noexcept = default;
    SlimCondition(const SlimCondition&) = delete;
    SlimCondition& operator=(const SlimCondition&) = delete;

    // Releases the held lock, sleeps until woken (or, rarely, for no
    // reason) and takes the lock again.
    void wait(std::unique_lock<SlimLock>& lock) noexcept;
    template <typename Done>
    void wait(std::unique_lock<SlimLock>& lock, Done done) {
        while (!done()) wait(lock);
    }
    void notify_one() noexcept;
    void notify_all() noexcept;

private:
    void* _state = nullptr;
};

}  // namespace kestrom::aviutl::plugins::platform
