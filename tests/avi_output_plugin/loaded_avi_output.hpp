#pragma once

// avi_output.auo loaded from the test executable's own folder, for one
// test: a fresh load starts with the plug-in's default settings.

#include <windows.h>

#include <string>

#include "platform/module_handle.hpp"
#include "plugin_abi/output_plugin_abi.hpp"

namespace kestrom::examples::avi_output::testing {

inline std::wstring BesideExecutable(const wchar_t* fileName) {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + fileName;
}

class LoadedAviOutput {
public:
    LoadedAviOutput()
        : _module(aviutl::plugins::platform::ModuleHandle::Load(BesideExecutable(L"avi_output.auo"))) {
        const auto get = _module.Export<aviutl::plugins::abi::GetOutputPluginTableFunc>(
            aviutl::plugins::abi::kGetOutputPluginTableName);
        if (get != nullptr) _table = get();
    }

    // Null when the plug-in did not load or has no table.
    const aviutl::plugins::abi::OUTPUT_PLUGIN_TABLE* Table() const { return _table; }

private:
    aviutl::plugins::platform::ModuleHandle _module;
    const aviutl::plugins::abi::OUTPUT_PLUGIN_TABLE* _table = nullptr;
};

}  // namespace kestrom::examples::avi_output::testing
