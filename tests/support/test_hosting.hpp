#pragma once

// How the behaviour tests host their plug-ins: in process, or, when ctest
// runs them a second time with KESTROM_TEST_HOSTING=out-of-process, in host
// processes, so that every result the tests expect holds through the
// process boundary too. A case that cannot cross it (it reaches into the
// plug-in's process memory, or the plug-in into the test's) skips in the
// hosted run with its reason.

#include <gtest/gtest.h>

#include "kestrom/aviutl/plugins/types.hpp"
#include "support/shared_control_mapping.hpp"

namespace kestrom::aviutl::plugins::testing {

// The options every plug-in object of a behaviour test is made with.
inline PluginHostOptions TestHosting() {
    PluginHostOptions options;
    if (HostedRun()) options.hosting = PluginHosting::OutOfProcess;
    return options;
}

}  // namespace kestrom::aviutl::plugins::testing

#define KESTROM_SKIP_WHEN_HOSTED(reason)                                                   \
    do {                                                                                   \
        if (::kestrom::aviutl::plugins::testing::HostedRun()) GTEST_SKIP() << "in process only: " << reason; \
    } while (false)
