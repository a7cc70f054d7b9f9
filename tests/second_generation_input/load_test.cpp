// Loading second-generation plug-ins: the set-up exports in their order and
// their refusals, the table and its texts, one set-up per DLL however many
// objects use it, and the handles the plug-in gets.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <functional>
#include <mutex>
#include <vector>

#include "kestrom/aviutl/plugins.hpp"
#include "support/pe_header_only.hpp"
#include "support/test_input2_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::TestHosting;
using kestrom::aviutl::plugins::testing::BesideExe;
using kestrom::aviutl::plugins::testing::TestInput2Control;
using kestrom::aviutl::plugins::testing::TestInput2Dll;
using kestrom::aviutl::plugins::testing::WritePeHeaderOnly;

// Text that follows the path in a refusal. Each of the three begins with a space because the tests
// build the expected message as the path plus this text, with nothing put between them.
const std::wstring kNotAPlugin = L" は有効なAviUtl入力プラグインではありません。";
const std::wstring kNoInterface = L" からインタフェースを取得できませんでした。";
const std::wstring kInitFailed = L" の初期化に失敗しました。";

// The plug-in lives in an inner block so that its destructor has run before the last two checks,
// while `dll` outlives it and can still be asked for the log.
TEST(SecondGenerationLoad, RunsTheSetUpExportsInOrderThenDescribesTheTable) {
    TestInput2Dll dll;
    {
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        // The whole log is compared, so an extra, missing or repeated call fails as well as a
        // wrong order. The number after InitializePlugin is the version the plug-in was handed.
        EXPECT_EQ(dll.Log(), (std::vector<std::string>{"RequiredVersion", "InitializeLogger", "InitializeConfig",
                                                       "InitializePlugin 2005000", "table"}));
        EXPECT_EQ(plugin.PluginName(), L"Test Input 2");
        EXPECT_EQ(plugin.ToString(), L"Test Input 2");
        EXPECT_EQ(plugin.PluginInfo(), L"Test Input 2 version 1.0");
        EXPECT_EQ(plugin.FileFilter(), L"Test File (*.tst)|*.tst");
        EXPECT_EQ(plugin.PluginFilePath(), dll.Path());
        EXPECT_EQ(plugin.PluginFileName(), L"test_input2_plugin.aui2");
        EXPECT_EQ(plugin.InputTypes(), InputFlags::Video | InputFlags::Audio);
        EXPECT_TRUE(plugin.HasConfig());
        EXPECT_TRUE(plugin.ShowConfig());
        // One line after both HasConfig and ShowConfig: asking whether there is a dialog does not
        // open it.
        EXPECT_EQ(dll.Lines("config").size(), 1u);
    }
    EXPECT_EQ(dll.Log().back(), "UninitializePlugin");
    // The check above sees only the last entry; the count also rules out an earlier release while
    // the object was still in use.
    EXPECT_EQ(dll.Count("UninitializePlugin"), 1);
}

// The concurrency and multi-track bits are the library's business, not the
// caller's kinds of media.
TEST(SecondGenerationLoad, InputTypesHoldOnlyTheMediaKinds) {
    TestInput2Dll dll;
    // Set before the constructor runs, since the table is fetched during loading. The flag is 49
    // here, and only the 1 may come through, as Video; 16 and 32 must be masked out.
    dll.Control().tableFlag = 1 | 16 | 32;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(plugin.InputTypes(), InputFlags::Video);
}

TEST(SecondGenerationLoad, NullTextsGiveEmptyTextsAndNoDialogGivesFalse) {
    TestInput2Dll dll;
    // All three texts are null at once, and each getter must turn its own into an empty string.
    dll.Control().nameNull = dll.Control().fileFilterNull = dll.Control().informationNull = true;
    dll.Control().hasConfig = false;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(plugin.PluginName(), L"");
    EXPECT_EQ(plugin.PluginInfo(), L"");
    EXPECT_EQ(plugin.FileFilter(), L"");
    EXPECT_FALSE(plugin.HasConfig());
    EXPECT_FALSE(plugin.ShowConfig());
    // The false comes from the library itself: the plug-in's dialog function was not entered.
    EXPECT_TRUE(dll.Lines("config").empty());
}

// This DLL has none of the set-up exports, so the log holds the table request alone. Opening a
// file shows that the plug-in is usable in that state, not merely loaded.
TEST(SecondGenerationLoad, APluginWithoutSetUpExportsLoadsOnItsTableAlone) {
    TestInput2Dll dll(L"test_input2_bare.aui2");
    {
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        EXPECT_EQ(dll.Log(), (std::vector<std::string>{"table"}));
        EXPECT_TRUE(plugin.OpenMediaFile(L"clip.tst"));
    }
    // Checked after the object is gone: releasing it must cope with the missing export just as
    // loading did.
    EXPECT_EQ(dll.Count("UninitializePlugin"), 0);
}

// One way a load can fail. `steer` changes the plug-in's control record before loading; the
// remaining fields say which exception, message and call sequence must result.
struct RefusalCase {
    const char* name;
    std::function<void(TestInput2Control&)> steer;
    std::wstring dllName;
    bool argumentException;          // else ApplicationException
    std::wstring message;            // after the path; empty: checked by `contains`
    // For a message whose full wording is not fixed here, only a part that must appear, such as
    // the version number that was asked for.
    std::wstring contains;
    std::vector<std::string> log;    // what the plug-in saw, in order
};

class SecondGenerationRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The constructor throws, so no destructor of InputPlugin runs afterwards. Any UninitializePlugin
// in the log therefore comes from the failing constructor's own clean-up.
TEST_P(SecondGenerationRefusal, RaisesAfterThePathAndLeavesThePluginUninitialised) {
    const RefusalCase& c = GetParam();
    TestInput2Dll dll(c.dllName);
    c.steer(dll.Control());
    std::wstring message;
    bool wasArgument = false;
    try {
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        // Reached only when the constructor did not throw. It records the failure without leaving
        // the test, so the checks below still run and show what the log held.
        ADD_FAILURE() << "loaded";
    } catch (const ArgumentException& e) {
        wasArgument = true;
        message = e.Message();
        EXPECT_EQ(e.ParamName(), L"auiPath");
    } catch (const ApplicationException& e) {
        message = e.Message();
    }
    EXPECT_EQ(wasArgument, c.argumentException);
    // rfind with position 0 looks at the start of the message only, so 0 means that the message
    // begins with the path.
    EXPECT_EQ(message.rfind(dll.Path(), 0), 0u) << ToUtf8(message);
    if (!c.message.empty()) {
        EXPECT_EQ(message, dll.Path() + c.message);
    }
    if (!c.contains.empty()) {
        EXPECT_NE(message.find(c.contains), std::wstring::npos) << ToUtf8(message);
    }
    EXPECT_EQ(dll.Log(), c.log);
}

// The logs show how far each load got. UninitializePlugin ends the log only where InitializePlugin
// had succeeded: a version of 2005001, one above the 2005000 passed to the plug-in, stops after
// the first export, and an InitializePlugin that returns false is not paired with a release. A
// table without a close entry is refused with the same message as a null table.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecondGenerationRefusal,
    ::testing::Values(
        RefusalCase{"RequiredVersionAboveTheLibrarys", [](auto& c) { c.requiredVersion = 2005001; },
                    L"test_input2_plugin.aui2", false, L"", L"2005001", {"RequiredVersion"}},
        RefusalCase{"InitializePluginFalse", [](auto& c) { c.initializeResult = false; }, L"test_input2_plugin.aui2",
                    false, kInitFailed, L"",
                    {"RequiredVersion", "InitializeLogger", "InitializeConfig", "InitializePlugin 2005000"}},
        RefusalCase{"NoTableExport", [](auto&) {}, L"test_input2_no_table.aui2", true, kNotAPlugin, L"",
                    {"RequiredVersion", "InitializeLogger", "InitializeConfig", "InitializePlugin 2005000",
                     "UninitializePlugin"}},
        RefusalCase{"NullTable", [](auto& c) { c.tableNull = true; }, L"test_input2_plugin.aui2", false, kNoInterface,
                    L"",
                    {"RequiredVersion", "InitializeLogger", "InitializeConfig", "InitializePlugin 2005000", "table",
                     "UninitializePlugin"}},
        RefusalCase{"NoCloseEntry", [](auto& c) { c.hasClose = false; }, L"test_input2_plugin.aui2", false,
                    kNoInterface, L"",
                    {"RequiredVersion", "InitializeLogger", "InitializeConfig", "InitializePlugin 2005000", "table",
                     "UninitializePlugin"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the 2005001 case above, this fixes the check as an upper bound: 2001900 is below 2005000
// and loads.
TEST(SecondGenerationLoad, AnOlderRequiredVersionIsAccepted) {
    TestInput2Dll dll;
    dll.Control().requiredVersion = 2001900;
    EXPECT_NO_THROW(InputPlugin plugin(dll.Path().c_str(), TestHosting()));
}

TEST(SecondGenerationLoad, TwoObjectsOnOneDllInitialiseItOnceAndTheLastReleaseUninitialises) {
    KESTROM_SKIP_WHEN_HOSTED("what objects on one DLL share is shared within one process; each host process has its own copy");
    TestInput2Dll dll;
    auto first = std::make_unique<InputPlugin>(dll.Path().c_str(), TestHosting());
    auto second = std::make_unique<InputPlugin>(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(dll.Count("InitializePlugin 2005000"), 1);
    // Only the set-up is shared; the table is requested once for each object.
    EXPECT_EQ(dll.Count("table"), 2);
    // Dispose followed by destruction must give up one share, not two. Were it counted twice, the
    // DLL would be uninitialised here while `second` still uses it.
    first->Dispose();
    first.reset();
    EXPECT_EQ(dll.Count("UninitializePlugin"), 0);
    EXPECT_TRUE(second->OpenMediaFile(L"still usable.tst"));
    second.reset();
    EXPECT_EQ(dll.Count("UninitializePlugin"), 1);

    // A later object sets the DLL up afresh.
    InputPlugin third(dll.Path().c_str(), TestHosting());
    // The counts run on over the life of `dll`, so 2 means one further set-up after the earlier
    // release.
    EXPECT_EQ(dll.Count("InitializePlugin 2005000"), 2);
}

TEST(SecondGenerationLoad, TheShortTableIsUsedWithoutReadingPastItsEnd) {
    TestInput2Dll dll;
    // The short table lacks the later entries, so the library has to do without them. The rest of
    // the set-up describes three 2 x 2 frames of 32 bits, 2 * 2 * 4 = 16 bytes each, to show that
    // ordinary reading still works.
    dll.Control().tableShort = true;
    dll.Control().infoFlag = 1;
    dll.Control().n = 3;
    dll.Control().provideImageFormat = true;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 2;
    header.biHeight = 2;
    header.biBitCount = 32;
    std::memcpy(dll.Control().imageFormat, &header, sizeof header);
    const std::uint8_t pixels[16] = {};
    dll.Control().frameData = dll.Bytes(pixels, sizeof pixels);
    dll.Control().frameBytes = sizeof pixels;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"short.tst"));
    EXPECT_EQ(plugin.VideoTrackCount(), 1);
    // Index 2 is the last of the three frames.
    EXPECT_NE(plugin.ReadMediaFileImage(2), nullptr);
    // The track count of 1 was given without a call to the plug-in's track function.
    EXPECT_TRUE(dll.Lines("track").empty());
    EXPECT_TRUE(plugin.CloseMediaFile());
}

TEST(SecondGenerationLoad, TheHandlesAnswerAsAHostWithoutUserInterface) {
    TestInput2Dll dll;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    // Nothing is called on `plugin` after its construction, so every value read below was recorded
    // while it loaded.
    const TestInput2Control& c = dll.Control();
    EXPECT_TRUE(c.gotLogger);
    EXPECT_TRUE(c.gotConfig);
    EXPECT_EQ(c.initializeVersion, 2005000u);
    EXPECT_TRUE(c.translateAnsweredText);
    // The font has to be usable, with a name and a positive size, whereas colour and layout
    // queries are answered with 0.
    EXPECT_NE(c.fontName[0], L'\0');
    EXPECT_GT(c.fontSize, 0.0f);
    EXPECT_EQ(c.colorCode, 0);
    EXPECT_EQ(c.layoutSize, 0);
    const std::wstring appData(c.appDataPath);
    EXPECT_NE(appData.find(L"kestrom.aviutl.plugins"), std::wstring::npos) << ToUtf8(appData);
}

// One call of the sink. The strings are copies, so they can be compared after the callback has
// returned.
struct LogLine {
    std::wstring path;
    PluginLogLevel level;
    std::wstring message;
};

TEST(SecondGenerationLoad, LogMessagesReachTheSinkWithTheirLevelAndPlugin) {
    std::mutex lock;
    std::vector<LogLine> lines;
    SetPluginLogSink([&](const std::wstring& path, PluginLogLevel level, const std::wstring& message) {
        // Guards the vector against messages that arrive on different threads.
        std::lock_guard guard(lock);
        lines.push_back({path, level, message});
    });
    {
        TestInput2Dll dll;
        dll.Control().logFromInitialize = true;
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        // ASSERT rather than EXPECT, because the loop below indexes five entries and must not run
        // on a shorter list.
        ASSERT_EQ(lines.size(), 5u);
        // In the order the plug-in sends them; the entry at the same index in `texts` belongs to
        // it.
        const PluginLogLevel levels[] = {PluginLogLevel::Log, PluginLogLevel::Info, PluginLogLevel::Warn,
                                         PluginLogLevel::Error, PluginLogLevel::Verbose};
        const wchar_t* texts[] = {L"log message", L"info message", L"warn message", L"error message",
                                  L"verbose message"};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(lines[i].path, dll.Path());
            EXPECT_EQ(lines[i].level, levels[i]);
            EXPECT_EQ(lines[i].message, texts[i]);
        }
    }
    // Without a sink the messages go to the debugger output; a sink that
    // raises loses its message and nothing else.
    SetPluginLogSink([](const std::wstring&, PluginLogLevel, const std::wstring&) { throw std::runtime_error("x"); });
    {
        TestInput2Dll dll;
        dll.Control().logFromInitialize = true;
        // The sink throws while the plug-in is being initialised, so an exception that was let
        // through would surface from this constructor.
        EXPECT_NO_THROW(InputPlugin plugin(dll.Path().c_str(), TestHosting()));
    }
    // Also takes the throwing sink away, so that it does not stay set for tests that run later in
    // the process.
    SetPluginLogSink(nullptr);
    {
        TestInput2Dll dll;
        dll.Control().logFromInitialize = true;
        EXPECT_NO_THROW(InputPlugin plugin(dll.Path().c_str(), TestHosting()));
    }
}

// A minimal PE image for i386 is enough: its header is read before the
// loader is asked.
TEST(SecondGenerationLoad, AFirstGenerationPluginIsRefusedAsA32BitOne) {
    KESTROM_SKIP_WHEN_OTHER_BITNESS("the 64-bit library's own refusal; the 32-bit one hosts such a plug-in");
    const std::wstring path = BesideExe(L"looks_like_32bit.aui");
    WritePeHeaderOnly(path, 0x14C);
    try {
        // In process, as Auto is without a host program: the bitness refusal itself.
        InputPlugin plugin(path.c_str());
        ADD_FAILURE() << "loaded";
    } catch (const ApplicationException& e) {
        // The refusal names the file first, as the other load failures do.
        EXPECT_EQ(e.Message().rfind(path, 0), 0u);
        EXPECT_NE(e.Message().find(L"32ビット"), std::wstring::npos) << ToUtf8(e.Message());
    }
    ::DeleteFileW(path.c_str());
}

TEST(SecondGenerationLoad, FilesThatAreNoPluginAreRefusedAsBefore) {
    const std::wstring missing = BesideExe(L"missing.aui2");
    try {
        InputPlugin plugin(missing.c_str(), TestHosting());
        ADD_FAILURE() << "loaded";
    } catch (const ArgumentException& e) {
        // A file that does not exist gives the same exception type and text as a DLL without the
        // table export.
        EXPECT_EQ(e.Message(), missing + kNotAPlugin);
    }
    // A null path is told apart from a path that leads to no plug-in: it has an exception type of
    // its own.
    EXPECT_THROW(InputPlugin plugin(static_cast<const wchar_t*>(nullptr), TestHosting()), ArgumentNullException);
}

}  // namespace
