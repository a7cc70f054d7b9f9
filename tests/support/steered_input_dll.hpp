#pragma once

// Holds the steerable test input plug-in of either generation (or a variant
// of it) loaded for the length of a test, so that its control record can be
// set before the library loads the same module and read after the library
// has let it go. A generation is described by a traits struct: its control
// record, its exported names and its file (support/test_input_dll.hpp,
// support/test_input2_dll.hpp).

#include <windows.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/beside_exe.hpp"
#include "support/shared_control_mapping.hpp"

namespace kestrom::aviutl::plugins::testing {

template <typename Generation>
class SteeredInputDll {
public:
    using ControlRecord = typename Generation::Control;

    explicit SteeredInputDll(const std::wstring& name = Generation::kPluginFile)
        : _path(BesideExe(name)), _shared(_path, sizeof(ControlRecord)) {
        _module = ::LoadLibraryW(_path.c_str());
        if (_module == nullptr) throw std::runtime_error(Generation::kLoadFailure);
        reinterpret_cast<typename Generation::ResetFunc>(
            reinterpret_cast<void*>(::GetProcAddress(_module, Generation::kResetExport)))();
        _control = reinterpret_cast<typename Generation::ControlFunc>(
            reinterpret_cast<void*>(::GetProcAddress(_module, Generation::kControlExport)))();
    }
    SteeredInputDll(const SteeredInputDll&) = delete;
    SteeredInputDll& operator=(const SteeredInputDll&) = delete;
    ~SteeredInputDll() { Release(); }

    // Drops the test's own reference; true when nobody else holds the module.
    bool ReleaseAndCheckUnloaded() {
        Release();
        return ::GetModuleHandleW(_path.c_str()) == nullptr;
    }

    ControlRecord& Control() { return *_control; }
    const std::wstring& Path() const { return _path; }
    HMODULE Module() const { return _module; }

    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::istringstream in(std::string(_control->log, _control->logLength));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    int Count(const std::string& line) const {
        const auto lines = Log();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // The log lines that start with `prefix`, in order.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& line : Log()) {
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        }
        return found;
    }
    void ClearLog() {
        _control->logLength = 0;
        _control->log[0] = '\0';
    }

private:
    void Release() {
        if (_module != nullptr) ::FreeLibrary(_module);
        _module = nullptr;
    }

    std::wstring _path;
    // Made before the module loads, so that the module finds it.
    SharedControlMapping _shared;
    HMODULE _module = nullptr;
    ControlRecord* _control = nullptr;
};

}  // namespace kestrom::aviutl::plugins::testing
