#pragma once

// Who may use the main mailbox of a host connection: one thread at a time,
// whose holds nest (an output job holds it across its steps, each request
// inside holds it again). A thread that serves a callback the host handed
// over to the leftover mailbox loses the lane from wherever it is: another
// thread takes it over (Take's `takeOver`), or the thread frees it itself
// (FreeLocked), and the holds it still has then end as nothing.

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrom::aviutl::plugins::bridge {

class RequestLane {
public:
    // Waits at most `milliseconds` (INFINITE: no limit) until this thread
    // holds the lane: when it is free or already this thread's, or when
    // `takeOver()`, asked with the lane's lock held at least every
    // millisecond while the lane is another hold's, says that hold has lost
    // it. Returns the hold's ticket for Give, 0 when the time ran out.
    std::uint64_t Take(DWORD milliseconds, const std::function<bool()>& takeOver);
    // A hold only when no thread (this one included) holds the lane; 0
    // otherwise.
    std::uint64_t TakeIfFree() noexcept;
    // Ends a hold; nothing when the lane was freed or taken over since.
    void Give(std::uint64_t ticket) noexcept;
    // Runs `f` with the lane's lock held.
    template <typename F>
    auto Locked(F f) {
        std::lock_guard lock(_mutex);
        return f();
    }
    // With the lane's lock held (inside Locked): frees the lane from every
    // hold at once.
    void FreeLocked() noexcept;

private:
    std::mutex _mutex;
    std::condition_variable _freed;
    std::thread::id _holder;
    unsigned _depth = 0;
    // Advanced whenever the lane changes hands, so that the holds of a
    // thread that lost it end as nothing.
    std::uint64_t _generation = 0;
};

}  // namespace kestrom::aviutl::plugins::bridge
