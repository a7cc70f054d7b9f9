#pragma once

// Fixtures of the OutputPlugin tests: the steerable test output plug-in
// (support/test_output_dll.hpp), the caller-side IOutputInfo
// (support/output_caller.hpp) and the job fixture over both.

#include <windows.h>

#include <gtest/gtest.h>

#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "support/output_caller.hpp"
#include "support/output_job_fixture.hpp"
#include "support/test_output_dll.hpp"
