#pragma once

// The steerable test package (test_package2.aux2) held for the length of a
// test (support/steered_input_dll.hpp), with the reader and writer it
// forwards when the test names them.

#include "plugins/test_package2_control.hpp"
#include "support/steered_input_dll.hpp"

namespace kestrom::aviutl::plugins::testing {

struct SecondGenerationTestPackage {
    using Control = TestPackage2Control;
    using ResetFunc = TestPackage2ResetFunc;
    using ControlFunc = TestPackage2ControlFunc;
    static void Reset(TestPackage2Control& control) { ResetTestPackage2Control(control); }
    static constexpr const wchar_t* kPluginFile = L"test_package2.aux2";
    static constexpr const char* kLoadFailure = "the test package does not load";
    static constexpr const char* kResetExport = "TestPackage2Reset";
    static constexpr const char* kControlExport = "TestPackage2Control";
};

using TestPackage2Dll = SteeredInputDll<SecondGenerationTestPackage>;

}  // namespace kestrom::aviutl::plugins::testing
