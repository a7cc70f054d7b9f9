#pragma once

// Holds the steerable test input plug-in of either generation (or a variant
// of it) loaded for the length of a test, so that its control record can be
// set before the library loads the same module and read after the library
// has let it go. A generation is described by a traits struct: its control
// record, its exported names and its file (support/test_input_dll.hpp,
// support/test_input2_dll.hpp). A plug-in of the other bitness
// (OtherBitnessRun) is not loaded here: the test steers it through the record
// in the mapping alone.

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
        : _path(TestPluginFolder() + name), _shared(_path, sizeof(ControlRecord), kDataBytes) {
        _control = static_cast<ControlRecord*>(_shared.Record());
        if (OtherBitnessRun()) {
            if (::GetFileAttributesW(_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
                throw std::runtime_error(Generation::kLoadFailure);
            }
            Generation::Reset(*_control);
            return;
        }
        _module = ::LoadLibraryW(_path.c_str());
        if (_module == nullptr) throw std::runtime_error(Generation::kLoadFailure);
        reinterpret_cast<typename Generation::ResetFunc>(
            reinterpret_cast<void*>(::GetProcAddress(_module, Generation::kResetExport)))();
        if (_control == nullptr) {
            _control = reinterpret_cast<typename Generation::ControlFunc>(
                reinterpret_cast<void*>(::GetProcAddress(_module, Generation::kControlExport)))();
        }
    }
    SteeredInputDll(const SteeredInputDll&) = delete;
    SteeredInputDll& operator=(const SteeredInputDll&) = delete;
    ~SteeredInputDll() { Release(); }

    // Drops the test's own reference; true when nobody else holds the module.
    bool ReleaseAndCheckUnloaded() {
        Release();
        return ::GetModuleHandleW(_path.c_str()) == nullptr;
    }

    // The bytes the plug-in serves as frames or audio (see TestBytes).
    TestPointer<const std::uint8_t> Bytes(const void* data, std::size_t size) const {
        return TestBytes(*_control, data, size);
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

    // Room for the frames and audio the tests serve through a host process.
    static constexpr std::size_t kDataBytes = std::size_t{32} << 20;

    std::wstring _path;
    // Made before the module loads, so that the module finds it.
    SharedControlMapping _shared;
    HMODULE _module = nullptr;
    ControlRecord* _control = nullptr;
};

}  // namespace kestrom::aviutl::plugins::testing
