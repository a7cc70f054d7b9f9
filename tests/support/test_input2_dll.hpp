#pragma once

// The steerable second-generation test input plug-in
// (test_input2_plugin.aui2, or a variant of it named to the constructor)
// held for the length of a test (support/steered_input_dll.hpp).

#include "plugins/second_generation_input_control.hpp"
#include "support/steered_input_dll.hpp"

namespace kestrom::aviutl::plugins::testing {

// Its control record, exported names and file.
struct SecondGenerationTestInput {
    using Control = TestInput2Control;
    using ResetFunc = TestInput2ResetFunc;
    using ControlFunc = TestInput2ControlFunc;
    static void Reset(TestInput2Control& control) { ResetTestInput2Control(control); }
    static constexpr const wchar_t* kPluginFile = L"test_input2_plugin.aui2";
    static constexpr const char* kLoadFailure = "the second-generation test plug-in does not load";
    static constexpr const char* kResetExport = "TestInput2Reset";
    static constexpr const char* kControlExport = "TestInput2Control";
};

using TestInput2Dll = SteeredInputDll<SecondGenerationTestInput>;

}  // namespace kestrom::aviutl::plugins::testing
