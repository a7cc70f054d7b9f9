#pragma once

// Test plug-ins and data are built beside the test executables.

#include <windows.h>

#include <string>

namespace kestrom::aviutl::plugins::testing {

inline std::wstring BesideExe(const std::wstring& name) {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring folder(path, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + name;
}

}  // namespace kestrom::aviutl::plugins::testing
