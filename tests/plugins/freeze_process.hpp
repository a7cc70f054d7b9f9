#pragma once

// For the scripted test plug-ins: a process whose every thread stands still
// for good, as a host frozen by a debugger or swapped out would, so that
// the library's side sees no more sign of life from it. Only the process's
// end (its killing) ends the call.

#include <windows.h>
#include <tlhelp32.h>

namespace kestrom::aviutl::plugins::testing {

// Suspends every other thread of this process, then sleeps for good.
inline void FreezeProcess() {
    const DWORD process = ::GetCurrentProcessId();
    const DWORD self = ::GetCurrentThreadId();
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
            const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
            if (thread == nullptr) continue;
            ::SuspendThread(thread);
            ::CloseHandle(thread);
        }
        ::CloseHandle(snapshot);
    }
    ::Sleep(INFINITE);
}

}  // namespace kestrom::aviutl::plugins::testing
