#pragma once

// The first generation's steerable test output plug-in (test_output_plugin.auo)
// as the OutputPlugin tests and the output job benchmark steer it.

#include <cstdint>

#include "plugins/test_output_control.hpp"
#include "support/steered_output_dll.hpp"

namespace kestrom::aviutl::plugins::testing {

// Its records and exported names.
struct FirstGenerationTestOutput {
    using Control = TestOutputControl;
    using LogEntry = TestOutputLogEntry;
    using Step = TestOutputStep;
    using ResetFunc = TestOutputResetFunc;
    using ControlFunc = TestOutputControlFunc;
    static void Reset(TestOutputControl& control) { ResetTestOutputControl(control); }
    static constexpr const wchar_t* kPluginFile = L"test_output_plugin.auo";
    static constexpr const char* kCopyFailure = "cannot copy test_output_plugin.auo";
    static constexpr const wchar_t* kUniquePrefix = L"test_output_";
    static constexpr const wchar_t* kPluginEnding = L".auo";
    static constexpr const wchar_t* kConfigEnding = L".auoconf";
    static constexpr const char* kResetExport = "TestOutputReset";
    static constexpr const char* kControlExport = "TestOutputControl";
    static constexpr std::uint32_t kNotCapturedMark = kNotCaptured;
};

using TestOutputDll = SteeredOutputDll<FirstGenerationTestOutput>;

}  // namespace kestrom::aviutl::plugins::testing
