#pragma once

// A second-generation test filter held loaded for the length of a test, so
// that its record of what it saw (plugins/test_filter2_seen.hpp) outlives
// the filter objects and can be read after their release; cleared first.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugins/test_filter2_seen.hpp"
#include "support/beside_exe.hpp"

namespace kestrom::aviutl::plugins::testing {

class TestFilter2Dll {
public:
    explicit TestFilter2Dll(const std::wstring& file) : _path(BesideExe(file)), _module(::LoadLibraryW(_path.c_str())) {
        if (_module == nullptr) {
            ADD_FAILURE() << "the test filter does not load";
            return;
        }
        if (auto record = reinterpret_cast<TestFilter2SeenFunc>(
                reinterpret_cast<void (*)()>(::GetProcAddress(_module, "TestFilter2SeenRecord")))) {
            _seen = record();
            std::memset(static_cast<void*>(_seen), 0, sizeof *_seen);
        }
    }
    ~TestFilter2Dll() {
        if (_module != nullptr) ::FreeLibrary(_module);
    }
    TestFilter2Dll(const TestFilter2Dll&) = delete;
    TestFilter2Dll& operator=(const TestFilter2Dll&) = delete;

    const std::wstring& Path() const { return _path; }
    const TestFilter2Seen& Seen() const { return *_seen; }

private:
    std::wstring _path;
    HMODULE _module;
    TestFilter2Seen* _seen = nullptr;
};

}  // namespace kestrom::aviutl::plugins::testing
