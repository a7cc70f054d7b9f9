#pragma once

// Plug-in callbacks that take no context argument, yet must reach the
// object that handed them over: a fixed table of slots, each with its own
// entry points (plain functions generated at compile time, one set per slot
// index), which an operation claims and binds to its handlers for as long as
// it runs. No code is generated at run time, so no memory is ever writable
// and executable at once.
//
// A call through a slot with no handlers (a plug-in calling after the
// operation has ended) answers at once, neither counted nor queued, so
// threads a plug-in left calling cannot hold up the end of a later
// operation. A call that found handlers is counted before it looks them up
// again, so an unbinding either is seen by that second look or waits for
// the call. Calls that share a buffer take one of the slot's locks, so a
// plug-in calling from several threads at once has them taken one at a time.

#include <windows.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <string>

#include "kestrom/aviutl/plugins/types.hpp"
#include "platform/sleep.hpp"

namespace kestrom::aviutl::plugins::output {

// `Handlers` is the interface the entry points call; `Count` slots, each
// with `LockCount` locks. Each instantiation has a table of its own.
template <typename Handlers, std::size_t Count, std::size_t LockCount>
class EntryPointSlots {
public:
    static constexpr std::size_t kCount = Count;
    static constexpr std::size_t kNoLock = LockCount;

    // Runs `call(handlers)` for slot I holding lock `lock` (kNoLock: none),
    // or `unbound()` when the slot has no handlers.
    template <std::size_t I, typename Call, typename Unbound>
    static auto Dispatch(std::size_t lock, Call call, Unbound unbound) noexcept {
        static_assert(I < Count);
        Slot& slot = slots[I];
        if (slot.handlers.load() == nullptr) return unbound();
        Running running(slot);
        Exclusive exclusive(lock < LockCount ? &slot.locks[lock] : nullptr);
        Handlers* h = slot.handlers.load();
        return h != nullptr ? call(*h) : unbound();
    }

    // One claimed slot, bound to its handlers until destruction.
    class Lease {
    public:
        // Claims a free slot, slots taken in turn so that a given-back one
        // is reused last (callbacks a plug-in kept from an ended operation
        // then reach a later one as rarely as possible). Raises
        // ApplicationException with `exhausted` when every slot is in use.
        Lease(Handlers& handlers, const wchar_t* exhausted) : _slot(Count) {
            const std::size_t first = nextClaim.fetch_add(1) % Count;
            for (std::size_t k = 0; k < Count; ++k) {
                const std::size_t index = (first + k) % Count;
                Handlers* expected = nullptr;
                if (slots[index].handlers.compare_exchange_strong(expected, &handlers)) {
                    _slot = index;
                    return;
                }
            }
            throw ApplicationException(exhausted);
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Unbinds the slot and waits for calls that found the handlers
        // before; once the operation has left the plug-in those answer
        // without asking the caller, so the wait is short.
        ~Lease() {
            Slot& slot = slots[_slot];
            slot.handlers.store(nullptr);
            for (int spins = 0; slot.running.load() != 0; ++spins) platform::SleepMilliseconds(spins < 100 ? 0 : 1);
        }

        std::size_t Index() const noexcept { return _slot; }

    private:
        std::size_t _slot;
    };

private:
    struct Slot {
        std::atomic<Handlers*> handlers{nullptr};
        std::atomic<int> running{0};
        std::array<SRWLOCK, LockCount> locks = MakeLocks();
    };

    static constexpr std::array<SRWLOCK, LockCount> MakeLocks() {
        std::array<SRWLOCK, LockCount> locks{};
        for (SRWLOCK& lock : locks) lock = SRWLOCK_INIT;
        return locks;
    }

    class Exclusive {
    public:
        explicit Exclusive(SRWLOCK* lock) noexcept : _lock(lock) {
            if (_lock != nullptr) ::AcquireSRWLockExclusive(_lock);
        }
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;
        ~Exclusive() {
            if (_lock != nullptr) ::ReleaseSRWLockExclusive(_lock);
        }

    private:
        SRWLOCK* _lock;
    };

    class Running {
    public:
        explicit Running(Slot& slot) noexcept : _slot(slot) { _slot.running.fetch_add(1); }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        ~Running() { _slot.running.fetch_sub(1); }

    private:
        Slot& _slot;
    };

    inline static std::array<Slot, Count> slots{};
    inline static std::atomic<std::size_t> nextClaim{0};
};

}  // namespace kestrom::aviutl::plugins::output
