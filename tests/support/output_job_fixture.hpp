#pragma once

// The output job tests' fixture for either generation: an OutputPlugin
// constructed over a fresh steerable test plug-in, whose log starts after
// the construction, and a caller whose answers the test sets.

#include <gtest/gtest.h>

#include <memory>

#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "support/output_caller.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {

template <typename SteeredDll>
class OutputJobFixture : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = std::make_unique<OutputPlugin>(dll.Path().c_str(), TestHosting());
        dll.ClearLog();
    }

    SteeredDll dll;
    std::unique_ptr<OutputPlugin> plugin;
    FakeOutputInfo info;
};

}  // namespace kestrom::aviutl::plugins::testing
