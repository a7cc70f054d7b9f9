#pragma once

// The steerable test output plug-in of either generation, copied under a
// name unique to the run and held by the caller while it steers it. A
// generation is described by a traits struct: its records and its exported
// names (support/test_output_dll.hpp, support/test_output2_dll.hpp). A
// plug-in of the other bitness (OtherBitnessRun) is copied from the other
// build's folder and not loaded here: the test steers it through the record
// in the mapping alone.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "support/output_caller.hpp"
#include "support/shared_control_mapping.hpp"

namespace kestrom::aviutl::plugins::testing {

// A fresh copy of the test output plug-in under a name unique to the run in
// a temporary folder. The test holds its own reference while it steers the
// module, so the plug-in's state survives the library's unloads; the log's
// set-up entries show the library's loads, and ReleaseAndCheckUnloaded()
// shows that the library let go of every reference it took. The copy's
// configuration file is removed at the end.
template <typename Generation>
class SteeredOutputDll {
public:
    using ControlRecord = typename Generation::Control;
    using LogEntry = typename Generation::LogEntry;
    using Step = typename Generation::Step;

    SteeredOutputDll() : SteeredOutputDll(UniqueName()) {}
    explicit SteeredOutputDll(const std::wstring& fileName)
        : _path(_folder / fileName), _shared(_path, sizeof(ControlRecord)) {
        if (!::CopyFileW((TestPluginFolder() + Generation::kPluginFile).c_str(), _path.c_str(), TRUE)) {
            throw std::runtime_error(Generation::kCopyFailure);
        }
        // A configuration file a killed run left under this name.
        ::DeleteFileW(ConfigFilePath().c_str());
        _control = static_cast<ControlRecord*>(_shared.Record());
        if (OtherBitnessRun()) {
            Generation::Reset(*_control);
            return;
        }
        _module = ::LoadLibraryW(_path.c_str());
        if (_module == nullptr) throw std::runtime_error("the test output plug-in does not load");
        Export<typename Generation::ResetFunc>(Generation::kResetExport)();
        if (_control == nullptr) _control = Export<typename Generation::ControlFunc>(Generation::kControlExport)();
    }
    SteeredOutputDll(const SteeredOutputDll&) = delete;
    SteeredOutputDll& operator=(const SteeredOutputDll&) = delete;
    ~SteeredOutputDll() {
        Release();
        ::DeleteFileW(ConfigFilePath().c_str());
    }

    static std::wstring UniqueName() {
        return Generation::kUniquePrefix + TempFolder::RunUniqueText() + Generation::kPluginEnding;
    }

    const std::wstring& Path() const { return _path; }
    std::wstring FileName() const { return _path.substr(_path.find_last_of(L'\\') + 1); }
    HMODULE Module() const { return _module; }
    ControlRecord& Control() { return *_control; }
    std::wstring ConfigFilePath() const {
        return OutputPlugin::ConfigDataDirPath() + L"\\" + FileName() + Generation::kConfigEnding;
    }

    std::vector<LogEntry> Log() const {
        const long count = std::min(static_cast<long>(_control->logCount), static_cast<long>(std::size(_control->log)));
        return std::vector<LogEntry>(_control->log, _control->log + std::max(count, 0L));
    }
    std::vector<std::int32_t> Calls() const {
        std::vector<std::int32_t> calls;
        for (const auto& entry : Log()) calls.push_back(entry.call);
        return calls;
    }
    int Count(std::int32_t call) const {
        int n = 0;
        for (const auto& entry : Log()) n += entry.call == call;
        return n;
    }
    std::vector<LogEntry> Entries(std::int32_t call) const {
        std::vector<LogEntry> entries;
        for (const auto& entry : Log()) {
            if (entry.call == call) entries.push_back(entry);
        }
        return entries;
    }
    // The bytes a log entry captured.
    std::vector<std::uint8_t> Data(const LogEntry& entry) const {
        if (entry.dataOffset == Generation::kNotCapturedMark) return {};
        return std::vector<std::uint8_t>(_control->data + entry.dataOffset,
                                         _control->data + entry.dataOffset + entry.dataSize);
    }
    void ClearLog() {
        _control->logCount = 0;
        _control->dataUsed = 0;
    }
    void Script(std::initializer_list<Step> steps) {
        std::size_t i = 0;
        for (const auto& step : steps) _control->script[i++] = step;
        _control->script[i] = Step{};
    }

    // Drops the test's own reference; true when nobody else holds the module.
    bool ReleaseAndCheckUnloaded() {
        Release();
        return ::GetModuleHandleW(_path.c_str()) == nullptr;
    }

protected:
    template <typename Function>
    Function Export(const char* name) const {
        if (_module == nullptr) throw std::runtime_error(std::string(name) + ": the plug-in is not loaded in the test");
        auto* address = reinterpret_cast<void*>(::GetProcAddress(_module, name));
        if (address == nullptr) throw std::runtime_error(name);
        return reinterpret_cast<Function>(address);
    }

private:
    void Release() {
        if (_module != nullptr) ::FreeLibrary(_module);
        _module = nullptr;
    }

    TempFolder _folder;
    std::wstring _path;
    // Made before the module loads, so that the module finds it.
    SharedControlMapping _shared;
    HMODULE _module = nullptr;
    ControlRecord* _control = nullptr;
};

}  // namespace kestrom::aviutl::plugins::testing
