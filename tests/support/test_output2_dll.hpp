#pragma once

// The second generation's steerable test output plug-in (test_output2_plugin.auo2)
// as the OutputPlugin tests and the output job benchmark steer it.

#include <cstdint>
#include <initializer_list>

#include "plugins/test_output2_control.hpp"
#include "support/steered_output_dll.hpp"

namespace kestrom::aviutl::plugins::testing {

// Its records and exported names.
struct SecondGenerationTestOutput {
    using Control = TestOutput2Control;
    using LogEntry = TestOutput2LogEntry;
    using Step = TestOutput2Step;
    using ResetFunc = TestOutput2ResetFunc;
    using ControlFunc = TestOutput2ControlFunc;
    static void Reset(TestOutput2Control& control) { ResetTestOutput2Control(control); }
    static constexpr const wchar_t* kPluginFile = L"test_output2_plugin.auo2";
    static constexpr const char* kCopyFailure = "cannot copy test_output2_plugin.auo2";
    static constexpr const wchar_t* kUniquePrefix = L"test_output2_";
    static constexpr const wchar_t* kPluginEnding = L".auo2";
    static constexpr const wchar_t* kConfigEnding = L".auo2conf";
    static constexpr const char* kResetExport = "TestOutput2Reset";
    static constexpr const char* kControlExport = "TestOutput2Control";
    static constexpr std::uint32_t kNotCapturedMark = kNotCaptured2;
};

class TestOutput2Dll : public SteeredOutputDll<SecondGenerationTestOutput> {
public:
    using SteeredOutputDll::SteeredOutputDll;

    // Has the plug-in call its kept records as a plug-in calling too late.
    void CallLate() { Export<TestOutput2CallLateFunc>("TestOutput2CallLate")(); }
    static void SetScript(TestProjectStep (&script)[16], std::initializer_list<TestProjectStep> steps) {
        std::size_t i = 0;
        for (const auto& step : steps) script[i++] = step;
        script[i] = TestProjectStep{};
    }
};

}  // namespace kestrom::aviutl::plugins::testing
