#pragma once

// Holds a variant of the steerable second-generation test input plug-in
// loaded for the length of a test, so that its control record can be set
// before the library loads the same module and read after the library has
// let it go.

#include <windows.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugins/second_generation_input_control.hpp"
#include "support/beside_exe.hpp"

namespace kestrom::aviutl::plugins::testing {

class TestInput2Dll {
public:
    explicit TestInput2Dll(const std::wstring& name = L"test_input2_plugin.aui2") : _path(BesideExe(name)) {
        _module = ::LoadLibraryW(_path.c_str());
        if (_module == nullptr) throw std::runtime_error("the second-generation test plug-in does not load");
        reinterpret_cast<TestInput2ResetFunc>(reinterpret_cast<void*>(::GetProcAddress(_module, "TestInput2Reset")))();
        _control = reinterpret_cast<TestInput2ControlFunc>(
            reinterpret_cast<void*>(::GetProcAddress(_module, "TestInput2Control")))();
    }
    TestInput2Dll(const TestInput2Dll&) = delete;
    TestInput2Dll& operator=(const TestInput2Dll&) = delete;
    ~TestInput2Dll() {
        if (_module != nullptr) ::FreeLibrary(_module);
    }

    TestInput2Control& Control() { return *_control; }
    const std::wstring& Path() const { return _path; }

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
    std::wstring _path;
    HMODULE _module = nullptr;
    TestInput2Control* _control = nullptr;
};

}  // namespace kestrom::aviutl::plugins::testing
