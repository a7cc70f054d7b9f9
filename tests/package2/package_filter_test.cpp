// The filters a package registers open through FilterPlugin as a .auf2's
// table does: listed in the order registered, `index` choosing one, each
// processing with its own table, and refusals that say what is missing; in
// process and through the 64-bit host.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins.hpp"
#include "package_fixture.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

// The count is steered before the call because the package registers its filters while it is being
// loaded. Left alone, the test package registers two, which the index tests below rely on.
TEST(PackageFilter, FilterNamesListsTheRegistrationsInOrder) {
    PackageFixture fixture;
    fixture.package.Control().filterCount = 3;
    EXPECT_EQ(FilterPlugin::FilterNames(fixture.package.Path(), TestHosting()),
              (std::vector<std::wstring>{L"Package Filter 1", L"Package Filter 2", L"Package Filter 3"}));
}

TEST(PackageFilter, IndexChoosesTheRegistrationThatProcesses) {
    PackageFixture fixture;
    fixture.package.Control().filterCount = 3;
    const std::vector<std::uint8_t> image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Going from 2 down to 0 makes a loader that ignores the index fail on the first pass, where
    // the name must be "Package Filter 3".
    for (std::int32_t index = 2; index >= 0; --index) {
        SCOPED_TRACE(index);
        FilterPlugin filter(fixture.package.Path(), index, TestHosting());
        const std::string number = std::to_string(index + 1);
        EXPECT_EQ(ToUtf8(filter.PluginName()), "Package Filter " + number);
        EXPECT_TRUE(HasFlag(filter.FilterTypes(), FilterFlags::Video));
        EXPECT_TRUE(filter.Settings().empty());
        // Two by two pixels at four bytes each take all 16 bytes of the image, and the test filter
        // is expected to hand them back unchanged.
        const FilterImage out = filter.ProcessImage(image, 2, 2);
        EXPECT_EQ(out.width, 2);
        EXPECT_EQ(out.height, 2);
        EXPECT_EQ(out.bgra, image);
        // The log numbers filters from one, so index 2 must have added one "ProcVideo 3". A call
        // sent to another filter's table would leave this count at 0.
        EXPECT_EQ(fixture.package.Count("ProcVideo " + number), 1);
    }
}

TEST(PackageFilter, FiltersShareThePackagesOneSetUpWithItsReader) {
    KESTROM_SKIP_WHEN_HOSTED("what objects on one DLL share is shared within one process; each host process has its own copy");
    PackageFixture fixture;
    {
        std::vector<std::unique_ptr<FilterPlugin>> filters;
        for (std::int32_t index = 0; index < 2; ++index) {
            filters.push_back(std::make_unique<FilterPlugin>(fixture.package.Path(), index));
        }
        InputPlugin reader(fixture.package.Path().c_str());
        EXPECT_EQ(reader.PluginName(), L"Test Input 2");
        EXPECT_EQ(fixture.package.Count("RegisterPlugin"), 1);
        // The reader still holds the package here, so destroying both filters must not
        // uninitialize it. That happens once, when the reader goes at the end of the scope.
        filters.clear();
        EXPECT_EQ(fixture.package.Count("UninitializePlugin"), 0);
    }
    EXPECT_EQ(fixture.package.Count("UninitializePlugin"), 1);
}

// Tables without texts of their own go by the package's, as readers' and
// writers' do.
TEST(PackageFilter, AFilterWithoutANameGoesByThePackages) {
    PackageFixture fixture;
    // Index 1 is the second of the two default filters, so the name has to be filled in for a
    // later registration as well as for the first.
    fixture.package.Control().filterTextsNull = true;
    FilterPlugin filter(fixture.package.Path(), 1, TestHosting());
    EXPECT_EQ(filter.PluginName(), L"Test Package 2");
    EXPECT_EQ(filter.PluginInfo(), L"Test Package 2 version 1.0");
}

TEST(PackageFilter, AnIndexPastTheRegistrationsIsOutOfRange) {
    PackageFixture fixture;
    try {
        // With two filters registered the valid indexes are 0 and 1, so 2 is the first one past
        // the end. The refusal blames `index`, since the package itself is usable.
        FilterPlugin filter(fixture.package.Path(), 2, TestHosting());
        ADD_FAILURE() << "loaded";
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), L"index");
    }
}

TEST(PackageFilter, APackageWithoutFiltersSaysSo) {
    PackageFixture fixture;
    fixture.package.Control().filterCount = 0;
    // Listing a package that has no filters gives an empty list and does not throw, while opening
    // one is refused. The refusal names `path` although index 0 is out of range too, because no
    // index could succeed.
    EXPECT_TRUE(FilterPlugin::FilterNames(fixture.package.Path(), TestHosting()).empty());
    try {
        FilterPlugin filter(fixture.package.Path(), 0, TestHosting());
        ADD_FAILURE() << "loaded";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), L"path");
        EXPECT_EQ(e.Message(), fixture.package.Path() + L" はフィルタプラグインを登録していません。") << ToUtf8(e.Message());
    }
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
