#pragma once

// Fixtures of the second-generation OutputPlugin tests: the steerable test
// output plug-in (.auo2, support/steered_output_dll.hpp) and project
// configuration steps.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "plugins/test_output2_control.hpp"
#include "support/output_caller.hpp"
#include "support/steered_output_dll.hpp"

namespace kestrom::aviutl::plugins::testing {

// The second generation's steerable test output plug-in, test_output2_plugin.auo2.
struct SecondGenerationTestOutput {
    using Control = TestOutput2Control;
    using LogEntry = TestOutput2LogEntry;
    using Step = TestOutput2Step;
    using ResetFunc = TestOutput2ResetFunc;
    using ControlFunc = TestOutput2ControlFunc;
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
