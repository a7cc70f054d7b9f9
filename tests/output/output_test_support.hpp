#pragma once

// Fixtures of the OutputPlugin tests: a fresh copy of the steerable test
// output plug-in under a name unique to the run, held by the test while it
// steers it; the caller-side IOutputInfo is support/output_caller.hpp's.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "plugins/test_output_control.hpp"
#include "support/output_caller.hpp"

namespace kestrom::aviutl::plugins::testing {

// A fresh copy of test_output_plugin.auo under a name unique to the run in
// a temporary folder. The test holds its own reference while it steers the
// module, so the plug-in's state survives the library's unloads; the log's
// init/exit entries show the library's loads, and ReleaseAndCheckUnloaded()
// shows that the library let go of every reference it took. The copy's
// configuration file is removed at the end.
class TestOutputDll {
public:
    TestOutputDll() : TestOutputDll(UniqueName()) {}
    explicit TestOutputDll(const std::wstring& fileName) : _path(_folder / fileName) {
        if (!::CopyFileW((ExeFolder() + L"test_output_plugin.auo").c_str(), _path.c_str(), TRUE)) {
            throw std::runtime_error("cannot copy test_output_plugin.auo");
        }
        // A configuration file a killed run left under this name.
        ::DeleteFileW(ConfigFilePath().c_str());
        _module = ::LoadLibraryW(_path.c_str());
        if (_module == nullptr) throw std::runtime_error("the test output plug-in does not load");
        reinterpret_cast<TestOutputResetFunc>(reinterpret_cast<void*>(::GetProcAddress(_module, "TestOutputReset")))();
        _control = reinterpret_cast<TestOutputControlFunc>(
            reinterpret_cast<void*>(::GetProcAddress(_module, "TestOutputControl")))();
    }
    TestOutputDll(const TestOutputDll&) = delete;
    TestOutputDll& operator=(const TestOutputDll&) = delete;
    ~TestOutputDll() {
        Release();
        ::DeleteFileW(ConfigFilePath().c_str());
    }

    static std::wstring UniqueName() { return L"test_output_" + TempFolder::RunUniqueText() + L".auo"; }

    const std::wstring& Path() const { return _path; }
    std::wstring FileName() const { return _path.substr(_path.find_last_of(L'\\') + 1); }
    HMODULE Module() const { return _module; }
    TestOutputControl& Control() { return *_control; }
    std::wstring ConfigFilePath() const {
        return OutputPlugin::ConfigDataDirPath() + L"\\" + FileName() + L".auoconf";
    }

    std::vector<TestOutputLogEntry> Log() const {
        const long count = std::min(static_cast<long>(_control->logCount), static_cast<long>(std::size(_control->log)));
        std::vector<TestOutputLogEntry> entries(static_cast<std::size_t>(std::max(count, 0L)));
        std::copy_n(_control->log, entries.size(), entries.begin());
        return entries;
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
    std::vector<TestOutputLogEntry> Entries(std::int32_t call) const {
        std::vector<TestOutputLogEntry> entries;
        for (const auto& entry : Log()) {
            if (entry.call == call) entries.push_back(entry);
        }
        return entries;
    }
    // The bytes a log entry captured.
    std::vector<std::uint8_t> Data(const TestOutputLogEntry& entry) const {
        if (entry.dataOffset == kNotCaptured) return {};
        return std::vector<std::uint8_t>(_control->data + entry.dataOffset,
                                         _control->data + entry.dataOffset + entry.dataSize);
    }
    void ClearLog() {
        _control->logCount = 0;
        _control->dataUsed = 0;
    }
    void Script(std::initializer_list<TestOutputStep> steps) {
        std::size_t i = 0;
        for (const auto& step : steps) _control->script[i++] = step;
        _control->script[i] = TestOutputStep{};
    }

    // Drops the test's own reference; true when nobody else holds the module.
    bool ReleaseAndCheckUnloaded() {
        Release();
        return ::GetModuleHandleW(_path.c_str()) == nullptr;
    }

private:
    void Release() {
        if (_module != nullptr) ::FreeLibrary(_module);
        _module = nullptr;
    }

    TempFolder _folder;
    std::wstring _path;
    HMODULE _module = nullptr;
    TestOutputControl* _control = nullptr;
};

}  // namespace kestrom::aviutl::plugins::testing
