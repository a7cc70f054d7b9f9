#pragma once

// Where the Wine benchmarks find the test plug-ins: beside the program.

#include <windows.h>

#include <string>

namespace kestrom::bench {

inline std::wstring BesideExe(const wchar_t* name) {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

}  // namespace kestrom::bench
