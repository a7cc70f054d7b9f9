#pragma once

// The steerable first-generation test input plug-in (test_input_plugin.aui)
// held for the length of a test (support/steered_input_dll.hpp).

#include "plugins/test_input_control.hpp"
#include "support/steered_input_dll.hpp"

namespace kestrom::aviutl::plugins::testing {

// Its control record, exported names and file.
struct FirstGenerationTestInput {
    using Control = TestInputControl;
    using ResetFunc = TestInputResetFunc;
    using ControlFunc = TestInputControlFunc;
    static void Reset(TestInputControl& control) { ResetTestInputControl(control); }
    static constexpr const wchar_t* kPluginFile = L"test_input_plugin.aui";
    static constexpr const char* kLoadFailure = "test_input_plugin.aui does not load";
    static constexpr const char* kResetExport = "TestInputReset";
    static constexpr const char* kControlExport = "TestInputControl";
};

using TestInputDll = SteeredInputDll<FirstGenerationTestInput>;

}  // namespace kestrom::aviutl::plugins::testing
