/*
 * Lists the running processes started by the calling process whose executable name contains
 * kestrom-aviutl-host, so that tests can open a host or wait until none is left.
 */
#pragma once

// The host processes this test program started and that still run.

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

namespace kestrom::aviutl::plugins::testing {

inline std::vector<DWORD> HostProcessIds() {
    std::vector<DWORD> ids;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed snapshot gives an empty list, the same as no host running.
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == ::GetCurrentProcessId() &&
            std::wstring(entry.szExeFile).find(L"kestrom-aviutl-host") != std::wstring::npos)
            ids.push_back(entry.th32ProcessID);
    }
    ::CloseHandle(snapshot);
    return ids;
}

}  // namespace kestrom::aviutl::plugins::testing
