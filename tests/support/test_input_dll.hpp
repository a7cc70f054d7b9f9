#pragma once

// Holds the steerable test input plug-in loaded for the length of a test, so
// that its control record can be set before the library loads the same
// module and read after the library has let it go.

#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "plugins/test_input_control.hpp"
#include "support/beside_exe.hpp"

namespace kestrom::aviutl::plugins::testing {

class TestInputDll {
public:
    TestInputDll() : _path(BesideExe(L"test_input_plugin.aui")) {
        _module = ::LoadLibraryW(_path.c_str());
        if (_module == nullptr) throw std::runtime_error("test_input_plugin.aui does not load");
        reinterpret_cast<TestInputResetFunc>(reinterpret_cast<void*>(::GetProcAddress(_module, "TestInputReset")))();
        _control = reinterpret_cast<TestInputControlFunc>(
            reinterpret_cast<void*>(::GetProcAddress(_module, "TestInputControl")))();
    }
    TestInputDll(const TestInputDll&) = delete;
    TestInputDll& operator=(const TestInputDll&) = delete;
    ~TestInputDll() { Release(); }

    // Drops the test's own reference; true when nobody else holds the module.
    bool ReleaseAndCheckUnloaded() {
        Release();
        return ::GetModuleHandleW(_path.c_str()) == nullptr;
    }

    TestInputControl& Control() { return *_control; }
    const std::wstring& Path() const { return _path; }
    HMODULE Module() const { return _module; }

    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::istringstream in(std::string(_control->log, _control->logLength));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : Log()) n += l == line;
        return n;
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
    HMODULE _module = nullptr;
    TestInputControl* _control = nullptr;
};

}  // namespace kestrom::aviutl::plugins::testing
