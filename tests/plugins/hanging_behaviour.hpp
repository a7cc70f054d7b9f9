#pragma once

// What the hanging test plug-ins do, named by the test in the environment
// that a host process inherits from it:
//   KESTROM_TEST_HANG_AT     the entry that never returns ("initialize",
//                            "open", "read", "audio", "close", "configtext",
//                            "loadconfig", "output"); none: a well-behaved
//                            plug-in
//   KESTROM_TEST_HANG_CHILD  a program the plug-in starts in that entry
//                            first (a helper or an external encoder)
//   KESTROM_TEST_HANG_CRASH  "1": the entry crashes in place of hanging
// They run only in host processes: in process they would hang the test.

#include <windows.h>

#include <cstdint>
#include <string>

namespace kestrom::aviutl::plugins::testing {

inline constexpr const wchar_t* kHangAtVariable = L"KESTROM_TEST_HANG_AT";
inline constexpr const wchar_t* kHangChildVariable = L"KESTROM_TEST_HANG_CHILD";
inline constexpr const wchar_t* kHangCrashVariable = L"KESTROM_TEST_HANG_CRASH";

inline std::wstring HangVariable(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length == 0 || length >= 1024 ? std::wstring() : std::wstring(value, length);
}

// Called at the start of every entry: hangs (or crashes) in the one named.
inline void HangIfAt(const wchar_t* entry) {
    if (HangVariable(kHangAtVariable) != entry) return;
    const std::wstring child = HangVariable(kHangChildVariable);
    if (!child.empty()) {
        std::wstring commandLine = L"\"" + child + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (::CreateProcessW(child.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &started)) {
            ::CloseHandle(started.hThread);
            ::CloseHandle(started.hProcess);
        }
    }
    if (HangVariable(kHangCrashVariable) == L"1") {
        volatile std::uintptr_t address = 8;
        *reinterpret_cast<volatile int*>(address) = 1;
    }
    ::Sleep(INFINITE);
}

}  // namespace kestrom::aviutl::plugins::testing
