// FilterPlugin over the first-generation backend, as a 32-bit program uses
// it: the front picks the backend by the DLL's PE header, so only the 32-bit
// build (whose test filters are real 32-bit .auf files) runs these.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_first_generation/test_filters.hpp"
#include "kestrom/aviutl/plugins.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;

TEST(FirstGenerationFilterFront, ListsDescribesAndProcesses) {
    const std::vector<std::wstring> names = FilterPlugin::FilterNames(TestFilterPath());
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kTestFilterCount));
    EXPECT_EQ(names[kSwapFilter], L"Test swap");
    FilterPlugin plugin(TestFilterPath(), kAddYFilter);
    EXPECT_EQ(plugin.PluginName(), L"Test add Y");
    EXPECT_EQ(plugin.PluginInfo(), L"Test add Y 1.0");
    EXPECT_EQ(plugin.FilterTypes(), FilterFlags::Video);
    EXPECT_TRUE(plugin.Active());
    plugin.Value(L"Amount", FilterValue(250.0));
    EXPECT_EQ(std::get<double>(plugin.Value(0)), 250.0);
    const int w = 12, h = 3;
    const auto in = PatternYc48(w, h);
    const FilterImageYc48 out = plugin.ProcessImageYc48(in, w, h);
    auto expected = in;
    for (std::size_t i = 0; i < expected.size(); i += 3) expected[i] = static_cast<std::int16_t>(expected[i] + 250);
    EXPECT_EQ(out.yc48, expected);
}

TEST(FirstGenerationFilterFront, RefusesAnExtendedEditFilterAndAMissingIndex) {
    EXPECT_THROW(FilterPlugin(BesideExe(L"test_filter_plugin.eef")), ApplicationException);
    EXPECT_THROW(FilterPlugin(TestFilterPath(), kTestFilterCount), ArgumentOutOfRangeException);
}

}  // namespace
