/*
 * Runs the lock and the condition on the system's slim primitives, each stored in a plain pointer
 * member that is cast at the call.
 */
#include "platform/slim_lock.hpp"

#include <windows.h>

namespace kestrom::aviutl::plugins::platform {
namespace {

// The casts below need storage of exactly this size.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

PSRWLOCK Srw(void*& state) noexcept { return reinterpret_cast<PSRWLOCK>(&state); }

}  // namespace

void SlimLock::lock() noexcept { ::AcquireSRWLockExclusive(Srw(_state)); }

bool SlimLock::try_lock() noexcept { return ::TryAcquireSRWLockExclusive(Srw(_state)) != FALSE; }

void SlimLock::unlock() noexcept { ::ReleaseSRWLockExclusive(Srw(_state)); }

// The caller must hold the lock. Release and sleep are one step, so a wake-up between them is not
// lost; the final 0 means exclusive mode, matching lock().
void SlimCondition::wait(std::unique_lock<SlimLock>& lock) noexcept {
    ::SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&_state), Srw(lock.mutex()->_state), INFINITE,
                                0);
}

void SlimCondition::notify_one() noexcept { ::WakeConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&_state)); }

void SlimCondition::notify_all() noexcept {
    ::WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&_state));
}

}  // namespace kestrom::aviutl::plugins::platform
