#pragma once

// The first-generation test filters (plugins/test_filter_plugin.cpp) loaded
// through the backend for the length of a test, with their control record.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "filter/first_generation/backend.hpp"
#include "plugins/test_filter_control.hpp"
#include "support/beside_exe.hpp"

namespace kestrom::aviutl::plugins::testing {

inline std::wstring TestFilterPath() { return BesideExe(L"test_filter_plugin.auf"); }

// The record of the DLL the backend loaded (the same module: the test's
// GetModuleHandle finds it while the backend holds it).
inline TestFilterControl& FilterControl() {
    HMODULE module = ::GetModuleHandleW(TestFilterPath().c_str());
    EXPECT_NE(module, nullptr);
    auto control = reinterpret_cast<TestFilterControlFunc>(
        reinterpret_cast<void*>(::GetProcAddress(module, "TestFilterControl")));
    EXPECT_NE(control, nullptr);
    return *control();
}

// The test's own reference to the DLL, for tests that read the record after
// the backend released the filter (a fresh load starts with a cleared one).
class HeldTestFilterDll {
public:
    HeldTestFilterDll() : _module(::LoadLibraryW(TestFilterPath().c_str())) { EXPECT_NE(_module, nullptr); }
    HeldTestFilterDll(const HeldTestFilterDll&) = delete;
    HeldTestFilterDll& operator=(const HeldTestFilterDll&) = delete;
    ~HeldTestFilterDll() {
        if (_module != nullptr) ::FreeLibrary(_module);
    }

private:
    HMODULE _module;
};

// One filter of the test DLL, loaded. Each test's first load of the DLL
// starts with a cleared record.
class LoadedTestFilter {
public:
    explicit LoadedTestFilter(std::int32_t index) {
        _loaded = _backend.Load(TestFilterPath(), index);
        EXPECT_EQ(_loaded.failure, filter::LoadFailure::None);
    }
    filter::first_generation::FirstGenerationFilterBackend& operator*() { return _backend; }
    filter::first_generation::FirstGenerationFilterBackend* operator->() { return &_backend; }

private:
    filter::first_generation::FirstGenerationFilterBackend _backend;
    filter::LoadResult _loaded;
};

// A frame of the given colours, pixel by pixel from a small pattern.
inline std::vector<std::uint8_t> PatternBgra(std::int32_t width, std::int32_t height, std::uint32_t seed = 1) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < bgra.size(); ++i) {
        x = x * 1103515245u + 12345u;
        bgra[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(x >> 16);
    }
    return bgra;
}

inline std::vector<std::int16_t> PatternYc48(std::int32_t width, std::int32_t height) {
    std::vector<std::int16_t> yc(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < yc.size(); ++i) {
        yc[i] = static_cast<std::int16_t>(i % 3 == 0 ? (i * 37) % 4097 : static_cast<int>((i * 53) % 4097) - 2048);
    }
    return yc;
}

}  // namespace kestrom::aviutl::plugins::testing
