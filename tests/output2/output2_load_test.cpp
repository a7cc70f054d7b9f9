// Loading a second-generation output plug-in: its set-up once per use, the
// description from its UTF-16 table, and the load failures with the same
// messages as the first generation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output2_test_support.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

using ::testing::ElementsAre;

// Reduces a load to one string, so that a case compares a single value. Only ApplicationException
// is turned into text; another exception type leaves the function and fails the test. The plug-in
// object is gone before the text is returned.
std::wstring LoadFailure(const std::wstring& path, const PluginHostOptions& options = TestHosting()) {
    try {
        OutputPlugin plugin(path.c_str(), options);
    } catch (const ApplicationException& e) {
        return e.Message();
    }
    // The marker matches no expected message, so a load that wrongly succeeds shows up as a plain
    // mismatch.
    return L"(loaded)";
}

TEST(Output2Load, ConstructionSetsUpDescribesAndReleasesThePlugin) {
    TestOutput2Dll dll;
    OutputPlugin plugin(dll.Path().c_str(), TestHosting());
    // The log is read before any getter is called, so these three calls belong to the constructor
    // alone: set-up and release both happen inside it.
    EXPECT_THAT(dll.Calls(), ElementsAre(kCall2InitializePlugin, kCall2GetTable, kCall2UninitializePlugin));
    EXPECT_EQ(dll.Entries(kCall2InitializePlugin)[0].a, 2005000) << "the host version the library claims";
    EXPECT_EQ(plugin.PluginFilePath(), dll.Path());
    EXPECT_EQ(plugin.PluginFileName(), dll.FileName());
    EXPECT_EQ(plugin.PluginName(), L"Test Output 2");
    EXPECT_EQ(plugin.ToString(), L"Test Output 2");
    EXPECT_EQ(plugin.PluginInfo(), L"Test Output 2 version 1.0");
    EXPECT_EQ(plugin.FileFilter(), L"Test File (*.tst)|*.tst");
    EXPECT_EQ(plugin.OutputTypes(), OutputFlags::Video | OutputFlags::Audio | OutputFlags::ProjectConfig);
    EXPECT_TRUE(plugin.HasConfig());
    EXPECT_EQ(plugin.Yuy2Scale(), Yuy2ScaleType::Full);
    EXPECT_EQ(plugin.Yuy2UV(), Yuy2UVType::LeftOrigin);
    // Checked while plugin is still in scope: a living object must not keep the DLL loaded between
    // uses.
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST(Output2Load, TextsInAnyScriptAndNullTextsAreTakenAsTheyAre) {
    TestOutput2Dll dll;
    // The controls are set before the object is constructed, because construction is what reads
    // the table.
    std::wcscpy(dll.Control().name, L"出力プラグイン ☃");
    dll.Control().infoNull = true;
    dll.Control().fileFilterNull = true;
    // Bits 1 and 4 must come back as Video and StillImage, in place of the three flags that the
    // first test gets by default.
    dll.Control().flag = 1 | 4;
    dll.Control().hasConfig = false;
    OutputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(plugin.PluginName(), L"出力プラグイン ☃");
    EXPECT_EQ(plugin.PluginInfo(), L"");
    EXPECT_EQ(plugin.FileFilter(), L"");
    EXPECT_EQ(plugin.OutputTypes(), OutputFlags::Video | OutputFlags::StillImage);
    EXPECT_FALSE(plugin.HasConfig());
}

TEST(Output2Load, FailuresRaiseAfterTheFileNameAndReleaseThePlugin) {
    struct Case {
        const char* what;
        void (*steer)(TestOutput2Control&);
        const wchar_t* message;
        // The calls that must be in the log after the failure. Once InitializePlugin has
        // succeeded, UninitializePlugin has to follow even though the table is useless; when it
        // returns false, no release is expected. A plug-in requiring 2005001, one above the
        // claimed 2005000, is refused before any of these calls.
        std::vector<std::int32_t> calls;
    };
    const std::vector<Case> cases = {
        {"null table", [](TestOutput2Control& c) { c.tableNull = true; }, L" からインタフェースを取得できませんでした。",
         {kCall2InitializePlugin, kCall2GetTable, kCall2UninitializePlugin}},
        {"no func_output", [](TestOutput2Control& c) { c.hasOutput = false; },
         L" からインタフェースを取得できませんでした。", {kCall2InitializePlugin, kCall2GetTable, kCall2UninitializePlugin}},
        {"InitializePlugin false", [](TestOutput2Control& c) { c.initializeResult = false; }, L" の初期化に失敗しました。",
         {kCall2InitializePlugin}},
        {"a newer host required", [](TestOutput2Control& c) { c.requiredVersion = 2005001; },
         L" はバージョン 2005001 以上のホストを必要とします(このライブラリは 2005000)。", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestOutput2Dll dll;
        // Steering comes before LoadFailure, since the switches act during the load.
        c.steer(dll.Control());
        EXPECT_EQ(LoadFailure(dll.Path()), dll.FileName() + c.message);
        EXPECT_EQ(dll.Calls(), c.calls);
        // A failed load must let go of the DLL just as a successful one does.
        EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
    }
    // The message carries only the file name, not the folder that was asked for.
    EXPECT_EQ(LoadFailure(L"C:\\no such folder\\missing.auo2"), std::wstring(L"missing.auo2") + L" は有効なAviUtl出力プラグインではありません。");
}

// The PE header alone decides: a DLL built for i386 is never handed to the
// loader of a 64-bit process.
TEST(Output2Load, AFirstGenerationPluginIsRefusedAsA32BitOne) {
    KESTROM_SKIP_WHEN_OTHER_BITNESS("the 64-bit library's own refusal; the 32-bit one hosts such a plug-in");
    TempFolder folder;
    const std::wstring path = folder / L"first_generation.auo";
    // 0x14C is the PE machine value for i386. The file is nothing but a header, so it has no code
    // that could be run.
    WriteFile(path, PeHeaderOnly(0x14C));
    // In process, as Auto is without a host program: the bitness refusal itself.
    const std::wstring message = LoadFailure(path, PluginHostOptions{});
    EXPECT_EQ(message, L"first_generation.auo は32ビットのプラグインです。64ビット版のライブラリでは読み込めません。");
}

TEST(Output2Load, TwoObjectsOnOneDllShareItsSetUp) {
    KESTROM_SKIP_WHEN_HOSTED("what objects on one DLL share is shared within one process; each host process has its own copy");
    TestOutput2Dll dll;
    OutputPlugin first(dll.Path().c_str(), TestHosting());
    OutputPlugin second(dll.Path().c_str(), TestHosting());
    // Drops the entries of the two constructors, so the counts below cover the job and the dialog
    // only.
    dll.ClearLog();
    FakeOutputInfo info;
    // A job of the first object shows the second's dialog meanwhile: one
    // loaded, initialised copy serves both.
    info.hook = [&](const std::string& name) {
        if (name == "GetOutputImage") second.ShowConfig();
    };
    // One frame request makes the hook fire once, in the middle of the first object's job, hence
    // the single Config call. A separate set-up for the second object would raise the two counts
    // above it to 2.
    dll.Script({{kOp2GetVideo, 0, 0}});
    EXPECT_TRUE(first.Execute(&info));
    EXPECT_EQ(dll.Count(kCall2InitializePlugin), 1);
    EXPECT_EQ(dll.Count(kCall2UninitializePlugin), 1);
    EXPECT_EQ(dll.Count(kCall2Config), 1);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
