#pragma once

// A test program that ctest runs with KESTROM_TEST_PROCESSORS=N runs on the
// first N processors it may use, as on a machine of N processors (the
// library reads the usable processors from the process's affinity mask the
// first time a job needs them, after this has run). The read-ahead tests
// run so on two processors, where a job's threads wait differently.

#include <windows.h>

#include <bit>
#include <cstdint>
#include <cstdlib>

namespace kestrom::aviutl::plugins::testing {

inline bool LimitProcessorsFromEnvironment() {
    const char* wanted = std::getenv("KESTROM_TEST_PROCESSORS");
    if (wanted == nullptr) return false;
    int left = std::atoi(wanted);
    DWORD_PTR process = 0, system = 0;
    if (left <= 0 || !::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return false;
    DWORD_PTR limited = 0;
    for (DWORD_PTR bit = 1; bit != 0 && left > 0; bit <<= 1) {
        if ((process & bit) == 0) continue;
        limited |= bit;
        --left;
    }
    return ::SetProcessAffinityMask(::GetCurrentProcess(), limited) != FALSE;
}

inline const bool kProcessorsLimited = LimitProcessorsFromEnvironment();

}  // namespace kestrom::aviutl::plugins::testing
