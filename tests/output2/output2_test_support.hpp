#pragma once

// Fixtures of the second-generation OutputPlugin tests: a fresh copy of the
// steerable test output plug-in (.auo2) under a name unique to the run,
// held by the test while it steers it.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "plugins/test_output2_control.hpp"
#include "support/output_caller.hpp"

namespace kestrom::aviutl::plugins::testing {

// The test holds its own reference while it steers the module, so the
// plug-in's state survives the library's unloads; the log's
// InitializePlugin/UninitializePlugin entries show the library's set-ups,
// and ReleaseAndCheckUnloaded() shows that the library let go of every
// reference it took. The copy's configuration file is removed at the end.
class TestOutput2Dll {
public:
    TestOutput2Dll() : TestOutput2Dll(UniqueName()) {}
    explicit TestOutput2Dll(const std::wstring& fileName) : _path(_folder / fileName) {
        if (!::CopyFileW((ExeFolder() + L"test_output2_plugin.auo2").c_str(), _path.c_str(), TRUE)) {
            throw std::runtime_error("cannot copy test_output2_plugin.auo2");
        }
        ::DeleteFileW(ConfigFilePath().c_str());
        _module = ::LoadLibraryW(_path.c_str());
        if (_module == nullptr) throw std::runtime_error("the test output plug-in does not load");
        Export<TestOutput2ResetFunc>("TestOutput2Reset")();
        _control = Export<TestOutput2ControlFunc>("TestOutput2Control")();
    }
    TestOutput2Dll(const TestOutput2Dll&) = delete;
    TestOutput2Dll& operator=(const TestOutput2Dll&) = delete;
    ~TestOutput2Dll() {
        Release();
        ::DeleteFileW(ConfigFilePath().c_str());
    }

    static std::wstring UniqueName() { return L"test_output2_" + TempFolder::RunUniqueText() + L".auo2"; }

    const std::wstring& Path() const { return _path; }
    std::wstring FileName() const { return _path.substr(_path.find_last_of(L'\\') + 1); }
    HMODULE Module() const { return _module; }
    TestOutput2Control& Control() { return *_control; }
    std::wstring ConfigFilePath() const {
        return OutputPlugin::ConfigDataDirPath() + L"\\" + FileName() + L".auo2conf";
    }
    // Has the plug-in call its kept records as a plug-in calling too late.
    void CallLate() { Export<TestOutput2CallLateFunc>("TestOutput2CallLate")(); }

    std::vector<TestOutput2LogEntry> Log() const {
        const long count = std::min(static_cast<long>(_control->logCount), static_cast<long>(std::size(_control->log)));
        return std::vector<TestOutput2LogEntry>(_control->log, _control->log + std::max(count, 0L));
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
    std::vector<TestOutput2LogEntry> Entries(std::int32_t call) const {
        std::vector<TestOutput2LogEntry> entries;
        for (const auto& entry : Log()) {
            if (entry.call == call) entries.push_back(entry);
        }
        return entries;
    }
    // The bytes a log entry captured.
    std::vector<std::uint8_t> Data(const TestOutput2LogEntry& entry) const {
        if (entry.dataOffset == kNotCaptured2) return {};
        return std::vector<std::uint8_t>(_control->data + entry.dataOffset,
                                         _control->data + entry.dataOffset + entry.dataSize);
    }
    void ClearLog() {
        _control->logCount = 0;
        _control->dataUsed = 0;
    }
    void Script(std::initializer_list<TestOutput2Step> steps) {
        std::size_t i = 0;
        for (const auto& step : steps) _control->script[i++] = step;
        _control->script[i] = TestOutput2Step{};
    }
    static void SetScript(TestProjectStep (&script)[16], std::initializer_list<TestProjectStep> steps) {
        std::size_t i = 0;
        for (const auto& step : steps) script[i++] = step;
        script[i] = TestProjectStep{};
    }

    bool ReleaseAndCheckUnloaded() {
        Release();
        return ::GetModuleHandleW(_path.c_str()) == nullptr;
    }

private:
    template <typename Function>
    Function Export(const char* name) const {
        auto* address = reinterpret_cast<void*>(::GetProcAddress(_module, name));
        if (address == nullptr) throw std::runtime_error(name);
        return reinterpret_cast<Function>(address);
    }
    void Release() {
        if (_module != nullptr) ::FreeLibrary(_module);
        _module = nullptr;
    }

    TempFolder _folder;
    std::wstring _path;
    HMODULE _module = nullptr;
    TestOutput2Control* _control = nullptr;
};

// Project configuration steps, spelled briefly.
inline TestProjectStep SetString(const char* key, const char* value) {
    TestProjectStep step;
    step.op = kProjectSetString;
    std::strncpy(step.key, key, sizeof step.key - 1);
    std::strncpy(step.value, value, sizeof step.value - 1);
    return step;
}
inline TestProjectStep GetString(const char* key) {
    TestProjectStep step;
    step.op = kProjectGetString;
    std::strncpy(step.key, key, sizeof step.key - 1);
    return step;
}
inline TestProjectStep SetBinary(const char* key, std::int32_t size, std::uint8_t seed) {
    TestProjectStep step;
    step.op = kProjectSetBinary;
    step.size = size;
    step.seed = seed;
    std::strncpy(step.key, key, sizeof step.key - 1);
    return step;
}
inline TestProjectStep GetBinary(const char* key, std::int32_t size) {
    TestProjectStep step;
    step.op = kProjectGetBinary;
    step.size = size;
    std::strncpy(step.key, key, sizeof step.key - 1);
    return step;
}
inline TestProjectStep ProjectOp(std::int32_t op) {
    TestProjectStep step;
    step.op = op;
    return step;
}
// The bytes kProjectSetBinary writes.
inline std::vector<std::uint8_t> BinaryPattern(std::int32_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (std::int32_t i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 13 + seed);
    return bytes;
}

}  // namespace kestrom::aviutl::plugins::testing
