// Loading packages: the set-up with RegisterPlugin last, one set-up for
// every object on the package, the first registration of a kind chosen,
// the package's name where a table has none, refusals that say what the
// package lacks, and the editor's extensions and null arguments accepted.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins.hpp"
#include "package_fixture.hpp"
#include "support/output_caller.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

// The whole log expected after a successful load. Tests compare it entire, so a repeated, missing
// or reordered call fails them. The version is asked for before InitializePlugin, which lets a
// package that needs a newer host be refused before it is initialized. The number is the host
// version handed to the package, the same one that the version refusal below quotes.
const std::vector<std::string> kSetUp = {"RequiredVersion", "InitializePlugin 2005000", "RegisterPlugin",
                                         "GetCommonPluginTable"};

TEST(PackageLoad, RegisterPluginComesLastInTheSetUpAndUninitializeAtTheEnd) {
    PackageFixture fixture;
    {
        // The inner scope destroys the reader before the log is read again, so that the unloading
        // is in it.
        InputPlugin reader(fixture.package.Path().c_str(), TestHosting());
        EXPECT_EQ(fixture.package.Log(), kSetUp);
        EXPECT_TRUE(fixture.package.Control().everyEntryCallable);
        EXPECT_TRUE(fixture.package.Control().editHandleAnswersNothing);
        EXPECT_FALSE(fixture.package.Control().forwardFailed);
    }
    // Looking at the last entry proves the order, and the count that follows proves that it
    // happened once.
    EXPECT_EQ(fixture.package.Log().back(), "UninitializePlugin");
    EXPECT_EQ(fixture.package.Count("UninitializePlugin"), 1);
}

TEST(PackageLoad, AReaderAndAWriterOnOnePackageShareOneSetUp) {
    KESTROM_SKIP_WHEN_HOSTED("what objects on one DLL share is shared within one process; each host process has its own copy");
    PackageFixture fixture;
    {
        InputPlugin reader(fixture.package.Path().c_str(), TestHosting());
        OutputPlugin writer(fixture.package.Path().c_str(), TestHosting());
        EXPECT_EQ(reader.PluginName(), L"Test Input 2");
        EXPECT_EQ(writer.PluginName(), L"Test Output 2");
        // Both objects are alive at this point, so a second set-up for the writer would show here
        // as extra entries after the first four.
        EXPECT_EQ(fixture.package.Log(), kSetUp);
    }
    EXPECT_EQ(fixture.package.Count("RegisterPlugin"), 1);
    EXPECT_EQ(fixture.package.Count("UninitializePlugin"), 1);
}

TEST(PackageLoad, MenusHandlersAndTheOtherExtensionsAreAcceptedAndNeverCalled) {
    PackageFixture fixture;
    // Without this check the test could pass for the wrong reason: a package that registers no
    // extensions has no callbacks that could run.
    ASSERT_TRUE(fixture.package.Control().registerExtensions);
    {
        InputPlugin reader(fixture.package.Path().c_str(), TestHosting());
        // Opening a file and running a job give the host occasions to call an extension. The flag
        // is read after both objects are gone, so a callback made while unloading would be caught
        // too.
        ASSERT_TRUE(reader.OpenMediaFile(L"a.tst"));
        OutputPlugin writer(fixture.package.Path().c_str(), TestHosting());
        FakeOutputInfo info;
        EXPECT_TRUE(writer.Execute(&info));
    }
    EXPECT_FALSE(fixture.package.Control().extensionCallbackRan);
}

TEST(PackageLoad, EveryEntryCalledWithNullArgumentsRecordsNothingAndTheRestStillWorks) {
    PackageFixture fixture;
    fixture.package.Control().nullArguments = true;
    InputPlugin reader(fixture.package.Path().c_str(), TestHosting());
    EXPECT_EQ(reader.PluginName(), L"Test Input 2");
    // set_plugin_information(null) left the package's information alone.
    EXPECT_EQ(reader.PluginInfo(), L"Test Input 2 version 1.0");
    EXPECT_TRUE(reader.OpenMediaFile(L"a.tst"));
    EXPECT_TRUE(fixture.package.Control().editHandleAnswersNothing);
    // Null arguments must not change the course of the set-up either: the log is the same as that
    // of an ordinary load.
    EXPECT_EQ(fixture.package.Log(), kSetUp);
}

// The first registration of a kind is the one InputPlugin and OutputPlugin
// take.
TEST(PackageLoad, TheFirstRegisteredReaderIsTheOneUsed) {
    PackageFixture fixture;
    // The package registers the forwarded reader first and then two decoys, so taking the last
    // registration would give "Decoy Reader" here.
    fixture.package.Control().extraInputs = 2;
    {
        InputPlugin reader(fixture.package.Path().c_str(), TestHosting());
        EXPECT_EQ(reader.PluginName(), L"Test Input 2");
    }
    // The first reader has to be destroyed before this, because objects in one process share a
    // set-up and a new path would go unnoticed. With the path blank nothing is forwarded, and on
    // the next load a decoy comes first.
    fixture.package.Control().inputPath[0] = L'\0';
    InputPlugin decoy(fixture.package.Path().c_str(), TestHosting());
    EXPECT_EQ(decoy.PluginName(), L"Decoy Reader");
    // Failing to open the file shows that the calls reach the decoy's own table, and not merely
    // that its name was picked up.
    EXPECT_FALSE(decoy.OpenMediaFile(L"a.tst"));
}

// One way to steer the package's texts, with the name and information that both its reader and its
// writer must then show.
struct NameCase {
    const char* name;
    std::function<void(TestPackage2Control&)> steer;
    std::wstring pluginName, pluginInfo;
};

class PackageName : public ::testing::TestWithParam<NameCase> {};

// Tables without texts of their own go by the package's: its common
// table's, then what it gave set_plugin_information.
TEST_P(PackageName, FillsInWhatTheTablesLeaveOut) {
    const NameCase& c = GetParam();
    PackageFixture fixture;
    // The reader and the writer lose their own texts first; otherwise those would win and the
    // package's would never be consulted.
    fixture.reader.Control().nameNull = fixture.reader.Control().informationNull = true;
    fixture.writer.Control().nameNull = fixture.writer.Control().infoNull = true;
    // The steering has to come before the reader is built, since the package hands over its texts
    // while it is being loaded.
    c.steer(fixture.package.Control());
    InputPlugin reader(fixture.package.Path().c_str(), TestHosting());
    EXPECT_EQ(reader.PluginName(), c.pluginName);
    EXPECT_EQ(reader.ToString(), c.pluginName);
    EXPECT_EQ(reader.PluginInfo(), c.pluginInfo);
    OutputPlugin writer(fixture.package.Path().c_str(), TestHosting());
    EXPECT_EQ(writer.PluginName(), c.pluginName);
    EXPECT_EQ(writer.PluginInfo(), c.pluginInfo);
}

// The name and the information are looked up separately. set_plugin_information can supply
// information but no name, so a name missing from the common table stays empty. Having no text
// anywhere is not an error: the plug-ins still load, with empty strings.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageName,
    ::testing::Values(
        NameCase{"CommonTable", [](auto&) {}, L"Test Package 2", L"Test Package 2 version 1.0"},
        NameCase{"CommonTableOverSetInformation", [](auto& c) { std::wcscpy(c.setInformation, L"set"); },
                 L"Test Package 2", L"Test Package 2 version 1.0"},
        NameCase{"SetInformationWhereTheCommonTableHasNone",
                 [](auto& c) {
                     // The name still comes from the common table while the information falls
                     // through to this text, so one missing field does not discard the whole
                     // table.
                     std::wcscpy(c.setInformation, L"パッケージの説明");
                     c.commonInformationNull = true;
                 },
                 L"Test Package 2", L"パッケージの説明"},
        NameCase{"NullCommonTable",
                 [](auto& c) {
                     // With no common table at all, the name becomes empty and the information is
                     // "set".
                     c.commonTable = false;
                     std::wcscpy(c.setInformation, L"set");
                 },
                 L"", L"set"},
        NameCase{"NothingAnywhere",
                 [](auto& c) { c.commonNameNull = c.commonInformationNull = true; }, L"", L""}),
    [](const auto& info) { return std::string(info.param.name); });

// Which class opens the package. It decides the type of exception expected and how the message
// names the package.
enum class Front { Input, Output };

// One fault, the message it must give, and the calls the package must have seen by the time the
// refusal is thrown.
struct RefusalCase {
    const char* name;
    Front front;
    std::function<void(PackageFixture&)> steer;
    std::wstring message;  // after the path (input) or the file name (output)
    std::vector<std::string> log;
};

class PackageRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PackageRefusal, SaysWhatThePackageLacks) {
    const RefusalCase& c = GetParam();
    PackageFixture fixture;
    c.steer(fixture);
    const std::wstring& path = fixture.package.Path();
    std::wstring message;
    try {
        if (c.front == Front::Input) {
            InputPlugin plugin(path.c_str(), TestHosting());
        } else {
            OutputPlugin plugin(path.c_str(), TestHosting());
        }
        // If nothing is thrown, `message` stays empty and the comparison below fails as well.
        ADD_FAILURE() << "loaded";
    } catch (const ArgumentException& e) {
        // A refused writer must not arrive here: OutputPlugin has no `auiPath` argument to blame,
        // so its refusals have to reach the other handler.
        EXPECT_EQ(c.front, Front::Input);
        EXPECT_EQ(e.ParamName(), L"auiPath");
        message = e.Message();
    } catch (const ApplicationException& e) {
        message = e.Message();
    }
    // An input refusal begins with the full path, an output refusal with the bare file name.
    const std::wstring named = c.front == Front::Input ? path : std::wstring(SecondGenerationTestPackage::kPluginFile);
    EXPECT_EQ(message, named + c.message) << ToUtf8(message);
    EXPECT_EQ(fixture.package.Log(), c.log);
}

// The log of a refusal that comes after a complete set-up. The constructor throws, so no object
// exists to unload the package later, and UninitializePlugin must already have been called by
// then.
std::vector<std::string> SetUpThenUninitialize() {
    std::vector<std::string> log = kSetUp;
    log.push_back("UninitializePlugin");
    return log;
}

// The first four cases fail once registration is over, so the package is uninitialized. When
// InitializePlugin returns false, neither RegisterPlugin nor UninitializePlugin follows. The last
// case asks for 2005001, one above the library's 2005000, and stops before InitializePlugin.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageRefusal,
    ::testing::Values(
        RefusalCase{"NoReaderRegistered", Front::Input, [](auto& f) { f.package.Control().inputPath[0] = L'\0'; },
                    L" は入力プラグインを登録していません。", SetUpThenUninitialize()},
        RefusalCase{"NoWriterRegistered", Front::Output, [](auto& f) { f.package.Control().outputPath[0] = L'\0'; },
                    L" は出力プラグインを登録していません。", SetUpThenUninitialize()},
        RefusalCase{"ReaderWithoutItsCloseEntry", Front::Input, [](auto& f) { f.reader.Control().hasClose = false; },
                    L" からインタフェースを取得できませんでした。", SetUpThenUninitialize()},
        RefusalCase{"WriterWithoutItsOutputEntry", Front::Output, [](auto& f) { f.writer.Control().hasOutput = false; },
                    L" からインタフェースを取得できませんでした。", SetUpThenUninitialize()},
        RefusalCase{"InitializePluginFalse", Front::Input, [](auto& f) { f.package.Control().initializeResult = false; },
                    L" の初期化に失敗しました。", {"RequiredVersion", "InitializePlugin 2005000"}},
        RefusalCase{"RequiredVersionAboveTheLibrarys", Front::Output,
                    [](auto& f) { f.package.Control().requiredVersion = 2005001; },
                    L" はバージョン 2005001 以上のホストを必要とします(このライブラリは 2005000)。", {"RequiredVersion"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
