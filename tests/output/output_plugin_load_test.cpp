// Loading an output plug-in: construction, the description, the counted
// module and its failure messages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#ifndef KESTROM_TEST_OTHER_BITNESS_BUILD
#include "output/first_generation/backend.hpp"
#endif
#include "output/output_module.hpp"
#include "output_test_support.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Construction is a complete round trip: load, take the table, init, copy the description, exit,
// unload. The getters therefore answer from stored copies, and the list of two filter texts has
// become one string joined by a bar.
TEST(OutputPluginLoad, ConstructionDescribesAndUnloadsThePlugin) {
    TestOutputDll dll;
    OutputPlugin plugin(dll.Path().c_str(), TestHosting());

    EXPECT_EQ(plugin.PluginFilePath(), dll.Path());
    EXPECT_EQ(plugin.PluginFileName(), dll.FileName());
    EXPECT_EQ(plugin.OutputTypes(), OutputFlags::Video | OutputFlags::Audio);
    EXPECT_EQ(plugin.PluginName(), L"Test Output");
    EXPECT_EQ(plugin.PluginInfo(), L"Test Output 1.0");
    EXPECT_EQ(plugin.FileFilter(), L"Test File (*.tst)|*.tst");
    EXPECT_TRUE(plugin.HasConfig());
    EXPECT_EQ(plugin.ToString(), plugin.PluginName());
    EXPECT_EQ(plugin.Yuy2Scale(), Yuy2ScaleType::Full);
    EXPECT_EQ(plugin.Yuy2UV(), Yuy2UVType::LeftOrigin);
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallExit));
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST(OutputPluginLoad, PathOverloadAndSettersStoreWhatTheyAreGiven) {
    TestOutputDll dll;
    // The path object selects the other constructor overload, which has to keep the same path text
    // as the one taking a pointer.
    OutputPlugin plugin(std::filesystem::path(dll.Path()), TestHosting());
    EXPECT_EQ(plugin.PluginFilePath(), dll.Path());

    plugin.Yuy2Scale(Yuy2ScaleType::Compressed);
    plugin.Yuy2UV(Yuy2UVType::Average);
    EXPECT_EQ(plugin.Yuy2Scale(), Yuy2ScaleType::Compressed);
    EXPECT_EQ(plugin.Yuy2UV(), Yuy2UVType::Average);
    // No check of the value: out-of-range values are kept as given.
    plugin.Yuy2Scale(static_cast<Yuy2ScaleType>(7));
    plugin.Yuy2UV(static_cast<Yuy2UVType>(-1));
    EXPECT_EQ(static_cast<int>(plugin.Yuy2Scale()), 7);
    EXPECT_EQ(static_cast<int>(plugin.Yuy2UV()), -1);
}

// One row of the description table: steer changes the plug-in's table, the remaining fields give
// the texts, the dialog flag and the call log expected from it.
struct DescriptionCase {
    const char* name;
    void (*steer)(TestOutputControl&);
    const wchar_t* pluginName;
    const wchar_t* pluginInfo;
    const wchar_t* fileFilter;
    bool hasConfig;
    std::vector<std::int32_t> calls;
};

class OutputPluginDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(OutputPluginDescription, IsCopiedFromTheTable) {
    const DescriptionCase& c = GetParam();
    TestOutputDll dll;
    // Steering must come before construction, because that is when the table is read and copied.
    // The expectations run after the constructor has released the module, so they cannot depend on
    // pointers into it.
    c.steer(dll.Control());
    OutputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(plugin.PluginName(), c.pluginName);
    EXPECT_EQ(plugin.PluginInfo(), c.pluginInfo);
    EXPECT_EQ(plugin.FileFilter(), c.fileFilter);
    EXPECT_EQ(plugin.HasConfig(), c.hasConfig);
    EXPECT_EQ(dll.Calls(), c.calls);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// In the first row, A, *.a and B with their terminators take 8 bytes, and the empty string that
// ends the list and the literal's own terminator make 10. memcpy is needed because a string copy
// would stop after A. The texts become A|*.a|B: no bar at the end, and the unpaired third text is
// kept. Null texts become empty strings, and a missing init function is no failure.
INSTANTIATE_TEST_SUITE_P(
    Tables, OutputPluginDescription,
    ::testing::Values(
        DescriptionCase{"ThreeFilterTexts",
                        [](TestOutputControl& c) { std::memcpy(c.fileFilter, "A\0*.a\0B\0\0", 10); },
                        L"Test Output", L"Test Output 1.0", L"A|*.a|B", true,
                        {kCallGetTable, kCallInit, kCallExit}},
        DescriptionCase{"EmptyFilterList", [](TestOutputControl& c) { c.fileFilter[0] = '\0'; }, L"Test Output",
                        L"Test Output 1.0", L"", true, {kCallGetTable, kCallInit, kCallExit}},
        DescriptionCase{"NullTexts",
                        [](TestOutputControl& c) { c.pluginNameNull = c.pluginInfoNull = c.fileFilterNull = true; },
                        L"", L"", L"", true, {kCallGetTable, kCallInit, kCallExit}},
        DescriptionCase{"NoConfigDialog", [](TestOutputControl& c) { c.hasConfig = false; }, L"Test Output",
                        L"Test Output 1.0", L"Test File (*.tst)|*.tst", false, {kCallGetTable, kCallInit, kCallExit}},
        DescriptionCase{"NoInitFunc", [](TestOutputControl& c) { c.hasInit = false; }, L"Test Output",
                        L"Test Output 1.0", L"Test File (*.tst)|*.tst", true, {kCallGetTable, kCallExit}},
        DescriptionCase{"OnlyOutputFunc",
                        [](TestOutputControl& c) {
                            // The output function is the one entry left on, since a table without
                            // it is refused. With neither init nor exit offered, taking the table
                            // is the only logged call.
                            c.hasInit = c.hasExit = c.hasConfig = c.hasConfigGet = c.hasConfigSet = false;
                        },
                        L"Test Output", L"Test Output 1.0", L"Test File (*.tst)|*.tst", false, {kCallGetTable}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each temporary object reads the table anew, so one DLL serves both values. The 6 is compared as
// a number to show that the bits arrive without being masked or checked.
TEST(OutputPluginLoad, TypeFlagsAreCopiedUnchanged) {
    TestOutputDll dll;
    dll.Control().typeFlags = 1;
    EXPECT_EQ(OutputPlugin(dll.Path().c_str(), TestHosting()).OutputTypes(), OutputFlags::Video);
    dll.Control().typeFlags = 6;
    EXPECT_EQ(static_cast<int>(OutputPlugin(dll.Path().c_str(), TestHosting()).OutputTypes()), 6);
}

// One row of the failure table. The message is only the part after the file name, so it begins
// with the separating space.
struct FailureCase {
    const char* name;
    void (*steer)(TestOutputControl&);
    const wchar_t* message;
    std::vector<std::int32_t> calls;
};

class OutputPluginLoadFailure : public ::testing::TestWithParam<FailureCase> {};

// Every message is the file name alone followed by the reason, and the
// module is released before the failure leaves the constructor.
TEST_P(OutputPluginLoadFailure, RaisesApplicationExceptionAfterTheFileName) {
    const FailureCase& c = GetParam();
    TestOutputDll dll;
    c.steer(dll.Control());
    try {
        // When a constructor throws, the object's destructor does not run. The constructor itself
        // has to release the module, and the log and unload checks after the catch would show it
        // if it did not.
        OutputPlugin plugin(dll.Path().c_str(), TestHosting());
        FAIL() << "construction succeeded";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), dll.FileName() + c.message);
    }
    EXPECT_EQ(dll.Calls(), c.calls);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// The logs differ in whether exit is called, and that depends on the table: once it was obtained,
// exit follows even a refusal, while a null table leaves nothing to call it through.
INSTANTIATE_TEST_SUITE_P(
    Tables, OutputPluginLoadFailure,
    ::testing::Values(
        // exitFunc still follows a failed initFunc.
        FailureCase{"InitFails", [](TestOutputControl& c) { c.initResult = 0; }, L" の初期化に失敗しました。",
                    {kCallGetTable, kCallInit, kCallExit}},
        // A table without outputFunc is refused before initFunc, but it was
        // obtained, so exitFunc is called.
        FailureCase{"NoOutputFunc", [](TestOutputControl& c) { c.hasOutput = false; },
                    L" からインタフェースを取得できませんでした。", {kCallGetTable, kCallExit}},
        FailureCase{"NullTable", [](TestOutputControl& c) { c.tableNull = true; },
                    L" からインタフェースを取得できませんでした。", {kCallGetTable}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputPluginLoad, DllsThatAreNoPluginsGiveTheSameMessage) {
    const std::wstring notValid = L" は有効なAviUtl出力プラグインではありません。";
    TempFolder folder;
    const std::wstring noExport = folder / L"no_export_plugin.auo";
    ASSERT_TRUE(::CopyFileW((TestPluginFolder() + L"no_export_plugin.auo").c_str(), noExport.c_str(), TRUE));
    const std::wstring missing = folder / L"missing.auo";
    // The first file exists but lacks the expected export, the second does not exist. Both causes
    // end in the same message, so a caller cannot tell them apart by its text.
    for (const std::wstring& path : {noExport, missing}) {
        try {
            OutputPlugin plugin(path.c_str(), TestHosting());
            ADD_FAILURE() << "construction succeeded";
        } catch (const ApplicationException& e) {
            EXPECT_EQ(e.Message(), path.substr(path.find_last_of(L'\\') + 1) + notValid);
        }
    }
    // GetModuleHandleW adds no reference, so asking does not keep the DLL loaded. Null means that
    // the module loaded in search of the export has been freed again.
    EXPECT_EQ(::GetModuleHandleW(noExport.c_str()), nullptr);
    // An empty path goes to the loader as it is; the message starts with the
    // empty file name.
    try {
        // With no separator and no characters, the file name is empty, and the message is the
        // reason alone with its leading space.
        OutputPlugin plugin(L"", TestHosting());
        ADD_FAILURE() << "construction succeeded";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), notValid);
    }
}

// The PE header alone decides: a DLL built for AMD64 is never handed to the
// loader of a 32-bit process.
TEST(OutputPluginLoad, ASecondGenerationPluginIsRefusedAsA64BitOne) {
    KESTROM_SKIP_WHEN_OTHER_BITNESS("the 32-bit library's own refusal; the 64-bit one hosts such a plug-in");
    TempFolder folder;
    const std::wstring path = folder / L"second_generation.auo2";
    // 0x8664 is the machine value for AMD64 in a PE header. The expected message names the bitness
    // and differs from the general one for invalid plug-ins, so the header has to be looked at
    // before a failed load is reported.
    WriteFile(path, PeHeaderOnly(0x8664));
    try {
        // In process, as Auto is: the bitness refusal itself.
        OutputPlugin plugin(path.c_str());
        ADD_FAILURE() << "construction succeeded";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), L"second_generation.auo2 は64ビットのプラグインです。32ビット版のライブラリでは読み込めません。");
    }
}

TEST(OutputPluginLoad, FileNameIsTheTextAfterTheLastSeparator) {
    TestOutputDll dll;
    // Only the last backslash is exchanged: C:\x\a.auo becomes C:\x/a.auo. A search for
    // backslashes alone would give x/a.auo as the file name. The stored path keeps the spelling it
    // was given.
    const std::wstring withSlashes = dll.Path().substr(0, dll.Path().find_last_of(L'\\')) + L"/" + dll.FileName();
    OutputPlugin plugin(withSlashes.c_str(), TestHosting());
    EXPECT_EQ(plugin.PluginFilePath(), withSlashes);
    EXPECT_EQ(plugin.PluginFileName(), dll.FileName());
}

TEST(OutputPluginLoad, NullPathRaisesArgumentNullException) {
    try {
        // The cast gives the null pointer its type and so names the overload under test. The
        // exception carries the parameter's name, which is checked in place of a message.
        OutputPlugin plugin(static_cast<const wchar_t*>(nullptr), TestHosting());
        FAIL() << "construction succeeded";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), L"auoPath");
    }
}

TEST(OutputPluginLoad, DisposeOnAnIdlePluginCallsNothingAndLeavesItUsable) {
    TestOutputDll dll;
    OutputPlugin plugin(dll.Path().c_str(), TestHosting());
    dll.ClearLog();
    // Construction has already released its load, so there is nothing left for Dispose to end, and
    // a second call is just as harmless to the log.
    plugin.Dispose();
    plugin.Dispose();
    EXPECT_THAT(dll.Calls(), IsEmpty());
    // Nothing bars a later operation, which loads the plug-in anew.
    FakeOutputInfo info;
    EXPECT_TRUE(plugin.Execute(&info));
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallOutputBegin, kCallOutputEnd, kCallExit));
}

// The counted module on its own (in process: a test program built for the
// other bitness's plug-ins does not have the first generation's backend):
// nested uses share one load, and a release at count 0 calls nothing.
#ifndef KESTROM_TEST_OTHER_BITNESS_BUILD
TEST(OutputModule, NestedUsesLoadAndInitialiseOnce) {
    TestOutputDll dll;
    output::first_generation::Backend backend(dll.Path(), dll.FileName());
    // The module works through the backend, so it is declared after it and destroyed before it.
    output::OutputModule module(backend);
    module.Begin();
    module.Begin();
    // The count is 2, but the log below shows one table and one init call: the second Begin only
    // raises the count.
    EXPECT_EQ(module.RefCount(), 2);
    EXPECT_NE(backend.Table(), nullptr);
    EXPECT_EQ(backend.Handle(), dll.Module());
    // This End takes the count from 2 to 1, so exit must not appear yet. The exit and the unload
    // belong to the End that reaches 0.
    module.End();
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit));
    module.End();
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallExit));
    EXPECT_EQ(module.RefCount(), 0);
    // The table and the handle are valid only between the first Begin and the last End. Both go
    // back to null, so code that uses them outside that span finds nothing to call.
    EXPECT_EQ(backend.Table(), nullptr);
    EXPECT_EQ(backend.Handle(), nullptr);

    // An End without a Begin must leave the count at 0. If it fell to -1, the next Begin would
    // only bring it back to 0.
    module.End();
    EXPECT_EQ(module.RefCount(), 0);
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallExit));
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST(OutputModule, AFailedLoadStaysCountedUntilItsRelease) {
    TestOutputDll dll;
    dll.Control().initResult = 0;
    output::first_generation::Backend backend(dll.Path(), dll.FileName());
    output::OutputModule module(backend);
    // Begin raises the count even though it throws, so a caller owes an End after a failure too.
    // The exit seen after a failed init comes from that End, not from Begin: it is still absent
    // from the log here.
    EXPECT_THROW(module.Begin(), ApplicationException);
    EXPECT_EQ(module.RefCount(), 1);
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit));
    module.End();
    EXPECT_EQ(module.RefCount(), 0);
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallExit));
    // The next use tries again.
    dll.Control().initResult = 1;
    // The count is back at 0, so this Begin loads and initialises from scratch. The two exits
    // counted below are one for the failed load and one for this use.
    module.Begin();
    module.End();
    EXPECT_EQ(dll.Count(kCallExit), 2);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}
#endif

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
