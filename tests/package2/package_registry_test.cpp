// The per-DLL record of a package's registrations as the backends read it:
// every kind in order, null tables left out, nothing recorded after
// RegisterPlugin has returned, and nothing for a DLL that is no package.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package_fixture.hpp"
#include "second_generation/plugin_dll.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

using plugins::second_generation::PluginDll;
using plugins::second_generation::SetUpOutcome;

// The name of a filter table (after its flag and padding).
std::wstring FilterName(const abi2::FILTER_PLUGIN_TABLE* table) {
    // The cast reads the pointer stored 8 bytes into the table, which suits the 64-bit layout. The
    // name must not be null, because building a std::wstring from a null pointer is undefined.
    return *reinterpret_cast<const wchar_t* const*>(reinterpret_cast<const std::uint8_t*>(table) + 8);
}

std::vector<std::wstring> FilterNames(const PluginDll& dll) {
    std::vector<std::wstring> names;
    // The names are copied in the order of the tables, so comparing the lists checks the order as
    // well as the content.
    for (const abi2::FILTER_PLUGIN_TABLE* table : dll.RegisteredFilterTables()) names.push_back(FilterName(table));
    return names;
}

TEST(PackageRegistry, RecordsEveryKindInTheOrderRegistered) {
    PackageFixture fixture;
    fixture.package.Control().extraInputs = 2;
    fixture.package.Control().filterCount = 3;
    // The tests here take the record straight from PluginDll, in this process. `acquired` has to
    // outlive `dll` and `registered`, which refer into what it holds.
    const auto acquired = PluginDll::Acquire(fixture.package.Path());
    ASSERT_EQ(acquired.outcome, SetUpOutcome::Loaded);
    const PluginDll& dll = *acquired.dll;
    EXPECT_TRUE(dll.IsPackage());
    const auto& registered = dll.Registrations();
    // One forwarded reader and the two extra ones make three. The forwarded one must be first, as
    // that is the one InputPlugin takes.
    ASSERT_EQ(registered.inputs.size(), 3u);
    EXPECT_EQ(std::wstring(registered.inputs[0]->name), L"Test Input 2");
    EXPECT_EQ(std::wstring(registered.inputs[1]->name), L"Decoy Reader");
    EXPECT_EQ(std::wstring(registered.inputs[2]->name), L"Decoy Reader");
    ASSERT_EQ(registered.outputs.size(), 1u);
    EXPECT_EQ(std::wstring(registered.outputs[0]->name), L"Test Output 2");
    EXPECT_EQ(FilterNames(dll), (std::vector<std::wstring>{L"Package Filter 1", L"Package Filter 2", L"Package Filter 3"}));
    EXPECT_EQ(registered.name, L"Test Package 2");
    EXPECT_EQ(registered.information, L"Test Package 2 version 1.0");
}

TEST(PackageRegistry, NullTablesAreLeftOut) {
    PackageFixture fixture;
    fixture.package.Control().nullArguments = true;
    const auto acquired = PluginDll::Acquire(fixture.package.Path());
    ASSERT_EQ(acquired.outcome, SetUpOutcome::Loaded);
    // These are the counts of an ordinary load: one reader, one writer and two filters. A null
    // that was recorded would raise one of them, and FilterName would then read through it.
    EXPECT_EQ(acquired.dll->Registrations().inputs.size(), 1u);
    EXPECT_EQ(acquired.dll->Registrations().outputs.size(), 1u);
    EXPECT_EQ(FilterNames(*acquired.dll), (std::vector<std::wstring>{L"Package Filter 1", L"Package Filter 2"}));
}

TEST(PackageRegistry, CallsAfterRegisterPluginRecordNothing) {
    PackageFixture fixture;
    const auto acquired = PluginDll::Acquire(fixture.package.Path());
    ASSERT_EQ(acquired.outcome, SetUpOutcome::Loaded);
    // The late call is made through a function that the package exports for tests, looked up in
    // the module already loaded so that it runs in the same copy of the DLL.
    const auto callLate = reinterpret_cast<TestPackage2CallLateFunc>(
        reinterpret_cast<void*>(::GetProcAddress(fixture.package.Module(), "TestPackage2CallLate")));
    ASSERT_NE(callLate, nullptr);
    // Acquire has returned, so RegisterPlugin is over. A package may have kept the host's table,
    // and calls made through it now must change neither the lists nor the information.
    callLate();
    EXPECT_EQ(acquired.dll->Registrations().inputs.size(), 1u);
    EXPECT_EQ(acquired.dll->RegisteredFilterTables().size(), 2u);
    EXPECT_EQ(acquired.dll->Registrations().information, L"Test Package 2 version 1.0");
}

TEST(PackageRegistry, ADllWithoutRegisterPluginIsNoPackage) {
    TestInput2Dll reader;
    const auto acquired = PluginDll::Acquire(reader.Path());
    ASSERT_EQ(acquired.outcome, SetUpOutcome::Loaded);
    // A plain reader DLL still loads successfully; being no package is an answer and not a
    // failure. The table behind its own export does not appear among the registrations, so both
    // lists are empty.
    EXPECT_FALSE(acquired.dll->IsPackage());
    EXPECT_TRUE(acquired.dll->Registrations().inputs.empty());
    EXPECT_TRUE(acquired.dll->RegisteredFilterTables().empty());
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
