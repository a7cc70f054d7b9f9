#pragma once

// How the behaviour tests host their plug-ins: in process, or, when ctest
// runs them a second time with KESTROM_TEST_HOSTING=out-of-process, in host
// processes, so that every result the tests expect holds through the
// process boundary too. A third run (name_other_bitness) takes the test
// plug-ins of the build of the other bitness (KESTROM_TEST_PLUGIN_FOLDER)
// and that build's host program. A case that cannot cross the boundary (it
// reaches into the plug-in's process memory, or the plug-in into the
// test's) skips in those runs with its reason.

#include <gtest/gtest.h>

#include "kestrom/aviutl/plugins/types.hpp"
#include "support/shared_control_mapping.hpp"

namespace kestrom::aviutl::plugins::testing {

// The options every plug-in object of a behaviour test is made with.
inline PluginHostOptions TestHosting() {
    PluginHostOptions options;
    if (HostedRun()) options.hosting = PluginHosting::OutOfProcess;
    if (OtherBitnessRun()) options.hostFolder = OtherBitnessPluginFolder();
    return options;
}

}  // namespace kestrom::aviutl::plugins::testing

// For cases that need the plug-in's module in the test's process (its
// handle, its exports) as the hosted run still has it.
#define KESTROM_SKIP_WHEN_OTHER_BITNESS(reason)                                                \
    do {                                                                                       \
        if (::kestrom::aviutl::plugins::testing::OtherBitnessRun())                            \
            GTEST_SKIP() << "not with the other bitness's plug-ins: " << reason;               \
    } while (false)

#define KESTROM_SKIP_WHEN_HOSTED(reason)                                                   \
    do {                                                                                   \
        if (::kestrom::aviutl::plugins::testing::HostedRun()) GTEST_SKIP() << "in process only: " << reason; \
    } while (false)
