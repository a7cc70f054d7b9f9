/*
 * Builds the project configuration steps that tests hand to the test plug-in, one function for
 * each kind of step and ProjectOp for those that need only an operation number. A binary step
 * carries a size and a seed rather than its bytes; BinaryPattern recomputes those bytes for the
 * comparison, so both sides must use the same size and seed.
 */
#pragma once

// Fixtures of the second-generation OutputPlugin tests: the steerable test
// output plug-in (.auo2, support/test_output2_dll.hpp), the job fixture
// and project configuration steps.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "support/output_caller.hpp"
#include "support/output_job_fixture.hpp"
#include "support/test_output2_dll.hpp"

namespace kestrom::aviutl::plugins::testing {

// Project configuration steps, spelled briefly.
inline TestProjectStep SetString(const char* key, const char* value) {
    TestProjectStep step;
    step.op = kProjectSetString;
    // Copies at most one character less than the array holds: a longer key is cut, and the last
    // byte keeps the value the step was created with.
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
    // The cast keeps the low eight bits. With seed 5 the bytes begin 5, 18, 31, and byte 20 is
    // 265, stored as 9.
    for (std::int32_t i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 13 + seed);
    return bytes;
}

}  // namespace kestrom::aviutl::plugins::testing
