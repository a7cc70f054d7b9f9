// Second-generation configuration: the dialog, the configuration text, and
// the keys and values the library keeps in the per-user folder for plug-ins
// with the project-configuration flag, handed back through PROJECT_FILE
// before every dialog and job.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output2_test_support.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test runs one plug-in object against a scriptable test DLL: the DLL plays the save or load
// script through the PROJECT_FILE it is given and logs each call, and the test compares that log,
// the return value and the stored file. The log also holds the module's set-up and release, so a
// test that checks exact call lists has to clear it after its preparation.
class Output2Config : public ::testing::Test {
protected:
    void SetUp() override { Construct(); }
    // Separate from SetUp so that a test can change the DLL's flag or table first and then build
    // the plug-in object anew. The log is cleared last, which drops the calls made while the new
    // object was built and the old one destroyed.
    void Construct() {
        plugin = std::make_unique<OutputPlugin>(dll.Path().c_str(), TestHosting());
        dll.ClearLog();
    }
    std::string ConfigFileText() const {
        const std::vector<std::uint8_t> bytes = ReadFile(dll.ConfigFilePath());
        return std::string(bytes.begin(), bytes.end());
    }

    // Declared before the plug-in object and therefore destroyed after it, so the DLL and its log
    // outlive the object that uses them.
    TestOutput2Dll dll;
    std::unique_ptr<OutputPlugin> plugin;
    FakeOutputInfo info;
};

TEST_F(Output2Config, ConfigurationFileIsNamedAfterThePluginFile) {
    EXPECT_EQ(plugin->PluginConfigFilePath(), dll.ConfigFilePath());
}

TEST_F(Output2Config, KeysAndValuesSurviveTheRoundTripThroughTheFile) {
    // Two writes go to the edges: an empty string, which must stay distinct from an unset key, and
    // a binary value of 4096 bytes, the largest size these tests store.
    TestOutput2Dll::SetScript(dll.Control().saveScript,
                              {SetString("quality", "high"), SetString("名前", "日本語の値 ☃"), SetString("empty", ""),
                               SetBinary("table", 4096, 3), SetBinary("small", 3, 9)});
    EXPECT_TRUE(plugin->SavePluginConfig());
    // One save is a complete cycle of its own: the module is set up, asked to save and released
    // again, with the five writes logged in script order.
    EXPECT_THAT(dll.Calls(), ElementsAre(kCall2InitializePlugin, kCall2GetTable, kCall2SaveProject,
                                         kCall2ProjectSetString, kCall2ProjectSetString, kCall2ProjectSetString,
                                         kCall2ProjectSetBinary, kCall2ProjectSetBinary, kCall2UninitializePlugin));
    const std::string text = ConfigFileText();
    EXPECT_NE(text.find("s quality high\n"), std::string::npos) << text;
    // The search text ends with the space after the key, so it pins down the key's bytes but says
    // nothing about how the value is written.
    EXPECT_NE(text.find("s \xE5\x90\x8D\xE5\x89\x8D "), std::string::npos) << "UTF-8 keys are kept readable";

    dll.ClearLog();
    // The reads cover the stored keys, a key never set, a binary value asked for with one byte too
    // few and one too many, and a string asked for as binary.
    TestOutput2Dll::SetScript(dll.Control().loadScript,
                              {GetString("quality"), GetString("名前"), GetString("empty"), GetString("unset"),
                               GetBinary("table", 4096), GetBinary("small", 3), GetBinary("small", 2), GetBinary("small", 4),
                               GetBinary("quality", 4), ProjectOp(kProjectGetPath)});
    EXPECT_TRUE(plugin->LoadPluginConfig());
    const auto strings = dll.Entries(kCall2ProjectGetString);
    ASSERT_EQ(strings.size(), 4u);
    EXPECT_EQ(std::string(strings[0].text), "high");
    EXPECT_EQ(std::string(strings[1].text), "日本語の値 ☃");
    // A stored empty string answers 1 with empty text; the unset key below answers 0. The result
    // alone tells the two apart.
    EXPECT_EQ(strings[2].result, 1);
    EXPECT_EQ(std::string(strings[2].text), "");
    EXPECT_EQ(strings[3].result, 0);
    const auto binaries = dll.Entries(kCall2ProjectGetBinary);
    ASSERT_EQ(binaries.size(), 5u);
    EXPECT_EQ(binaries[0].result, 1);
    EXPECT_EQ(dll.Data(binaries[0]), BinaryPattern(4096, 3));
    EXPECT_EQ(binaries[1].result, 1);
    EXPECT_EQ(dll.Data(binaries[1]), BinaryPattern(3, 9));
    // Only the exact stored size reads; a string is no binary value.
    for (std::size_t i = 2; i < 5; ++i) {
        // Entries 2 to 4 are "small" read with sizes 2 and 4 and "quality" read as binary. Each
        // buffer must still hold 0xEE throughout, so a refused read may not copy even a part of
        // the value.
        EXPECT_EQ(binaries[i].result, 0) << i;
        const std::vector<std::uint8_t> untouched = dll.Data(binaries[i]);
        EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](std::uint8_t b) { return b == 0xEE; })) << i;
    }
    EXPECT_EQ(dll.Entries(kCall2ProjectGetPath)[0].result, 0) << "there is no project";
}

TEST_F(Output2Config, SloppyWritesAreIgnoredAndTheRestKept) {
    // Each of the three steps is built valid and then gets a single null pointer, so that pointer
    // is the only reason for the write to be ignored.
    TestProjectStep nullKey = SetString("k", "v");
    nullKey.nullKey = true;
    TestProjectStep nullValue = SetString("nullvalue", "v");
    nullValue.nullValue = true;
    TestProjectStep nullData = SetBinary("nulldata", 4, 0);
    nullData.nullValue = true;
    // The clear drops "gone", which was set before it, while later writes count. 4097 is one byte
    // above the size that the round trip stores, and a size of 0 is accepted where -1 is not.
    TestOutput2Dll::SetScript(dll.Control().saveScript,
                              {SetString("gone", "x"), ProjectOp(kProjectClear), SetString("kept", "1"), nullKey, nullValue,
                               nullData, SetBinary("too large", 4097, 0), SetBinary("negative", -1, 0),
                               SetBinary("empty", 0, 0)});
    EXPECT_TRUE(plugin->SavePluginConfig());
    // The whole file is compared, so an ignored write cannot leave a trace. The empty binary value
    // keeps its line, with the space after the key and nothing behind it, and it stands before
    // "kept" although it was set later: the lines do not follow the order of the writes.
    EXPECT_EQ(ConfigFileText(), "kestrom output plug-in project configuration 1\nb empty \ns kept 1\n");
}

TEST_F(Output2Config, ARefusedSaveLeavesTheFileAsItWas) {
    TestOutput2Dll::SetScript(dll.Control().saveScript, {SetString("a", "1")});
    ASSERT_TRUE(plugin->SavePluginConfig());
    const std::string before = ConfigFileText();
    // The value differs from the first save, so a file written in spite of the refusal would show
    // in the comparison.
    TestOutput2Dll::SetScript(dll.Control().saveScript, {SetString("a", "2")});
    dll.Control().saveProjectResult = 0xFFFFFF00;  // false in the low byte
    EXPECT_FALSE(plugin->SavePluginConfig());
    EXPECT_EQ(ConfigFileText(), before);
}

TEST_F(Output2Config, LoadWithoutAFileOrWithAForeignFileDoesNotReachThePlugin) {
    EXPECT_FALSE(plugin->LoadPluginConfig());
    EXPECT_THAT(dll.Calls(), IsEmpty()) << "not even loaded";
    // The text lacks the heading line that a save writes, which is how a file is known to be the
    // library's own.
    WriteFile(dll.ConfigFilePath(), {'n', 'o', 't', ' ', 'o', 'u', 'r', 's', '\n'});
    EXPECT_FALSE(plugin->LoadPluginConfig());
    EXPECT_EQ(dll.Count(kCall2LoadProject), 0);
}

TEST_F(Output2Config, LoadAnswersWhatThePluginAnsweredInItsLowByte) {
    // Without a stored file the load would answer false before reaching the plug-in, whatever its
    // result is set to.
    ASSERT_TRUE(plugin->SavePluginConfig());
    // 0x200 is not zero, but its low byte is, so it counts as false; 0x7701 has the low byte 1 and
    // counts as true.
    for (const auto& [raw, expected] :
         std::vector<std::pair<std::uint64_t, bool>>{{1, true}, {0, false}, {0x200, false}, {0x7701, true}}) {
        dll.Control().loadProjectResult = raw;
        EXPECT_EQ(plugin->LoadPluginConfig(), expected) << raw;
    }
}

TEST_F(Output2Config, StoredKeysReachThePluginBeforeEveryDialogAndJob) {
    TestOutput2Dll::SetScript(dll.Control().saveScript, {SetString("mode", "two-pass")});
    ASSERT_TRUE(plugin->SavePluginConfig());
    TestOutput2Dll::SetScript(dll.Control().loadScript, {GetString("mode")});
    dll.ClearLog();

    EXPECT_TRUE(plugin->Execute(&info));
    // The stored keys are handed over after the table is fetched and before the output call,
    // within the same set-up of the module. A job does not save anything afterwards.
    EXPECT_THAT(dll.Calls(), ElementsAre(kCall2InitializePlugin, kCall2GetTable, kCall2LoadProject,
                                         kCall2ProjectGetString, kCall2OutputBegin, kCall2OutputEnd,
                                         kCall2UninitializePlugin));
    EXPECT_EQ(std::string(dll.Entries(kCall2ProjectGetString)[0].text), "two-pass");

    dll.ClearLog();
    TestOutput2Dll::SetScript(dll.Control().saveScript, {SetString("mode", "one-pass")});
    // An arbitrary handle value, used only to see that it arrives unchanged at the plug-in's
    // dialog entry.
    void* const owner = reinterpret_cast<void*>(0x1234);
    EXPECT_TRUE(plugin->ShowConfig(owner));
    // Load, dialog and save share one set-up of the module, so the plug-in saves from the state
    // its dialog has just changed.
    EXPECT_THAT(dll.Calls(), ElementsAre(kCall2InitializePlugin, kCall2GetTable, kCall2LoadProject,
                                         kCall2ProjectGetString, kCall2Config, kCall2SaveProject,
                                         kCall2ProjectSetString, kCall2UninitializePlugin));
    const auto dialog = dll.Entries(kCall2Config)[0];
    EXPECT_EQ(dialog.wide, 0x1234u);
    // The plug-in's module in the host process of the other bitness is that
    // process's own.
    if (OtherBitnessRun()) {
        EXPECT_NE(dialog.wide2, 0u) << "the DLL's own instance";
    } else {
        EXPECT_EQ(dialog.wide2, reinterpret_cast<std::uintptr_t>(dll.Module())) << "the DLL's own instance";
    }
    EXPECT_NE(ConfigFileText().find("s mode one-pass\n"), std::string::npos);
}

TEST_F(Output2Config, ACancelledDialogStoresNothing) {
    dll.Control().configResult = 0x100;  // false in the low byte
    EXPECT_FALSE(plugin->ShowConfig());
    EXPECT_EQ(dll.Count(kCall2SaveProject), 0);
    // Without an argument the dialog has no owner, and the plug-in receives a null window.
    EXPECT_EQ(dll.Entries(kCall2Config)[0].wide, 0u);
    // The attributes query answers INVALID_FILE_ATTRIBUTES for a missing file, so this states that
    // no file was created.
    EXPECT_FALSE(::GetFileAttributesW(dll.ConfigFilePath().c_str()) != INVALID_FILE_ATTRIBUTES);
}

TEST_F(Output2Config, ProjectFileCalledAfterItsHandOverGetsNothing) {
    KESTROM_SKIP_WHEN_HOSTED("the plug-in keeps the records it calls late in the host process");
    TestOutput2Dll::SetScript(dll.Control().saveScript, {SetString("late", "stored")});
    ASSERT_TRUE(plugin->SavePluginConfig());
    // This hands the plug-in a PROJECT_FILE for loading as well, so records from both directions
    // exist before the late calls.
    ASSERT_TRUE(plugin->LoadPluginConfig());
    dll.ClearLog();
    dll.CallLate();
    EXPECT_EQ(dll.Entries(kCall2ProjectGetString)[0].result, 0);
    EXPECT_EQ(dll.Entries(kCall2ProjectGetBinary)[0].result, 0);
    EXPECT_NE(ConfigFileText().find("s late stored\n"), std::string::npos) << "late writes change nothing";
}

TEST_F(Output2Config, ConfigTextIsThePluginsSummaryAfterTheStoredKeys) {
    dll.Control().hasLoadProject = true;
    // The save creates the file even with an empty script. With no file there would be nothing to
    // hand over, and the load call expected below would be missing.
    ASSERT_TRUE(plugin->SavePluginConfig());
    dll.ClearLog();
    EXPECT_EQ(plugin->ConfigText(), std::optional<std::wstring>(L"quality: high"));
    EXPECT_THAT(dll.Calls(), ElementsAre(kCall2InitializePlugin, kCall2GetTable, kCall2LoadProject, kCall2ConfigText,
                                         kCall2UninitializePlugin));
    dll.Control().configTextNull = true;
    // A null text from the plug-in becomes an absent value, not an empty string.
    EXPECT_EQ(plugin->ConfigText(), std::nullopt);
}

// A plug-in without the project-configuration flag keeps its own settings.
TEST_F(Output2Config, WithoutTheFlagLoadAndSaveSucceedAndStoreNothing) {
    dll.Control().flag = 1 | 2;
    // Built again so that the object works from the changed flag, which now lacks the
    // project-configuration bit.
    Construct();
    EXPECT_TRUE(plugin->SavePluginConfig());
    EXPECT_TRUE(plugin->LoadPluginConfig());
    // Both operations succeeded without loading the module: with no flag there is nothing to do,
    // which is not a failure.
    EXPECT_THAT(dll.Calls(), IsEmpty());
    EXPECT_FALSE(::GetFileAttributesW(dll.ConfigFilePath().c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(plugin->ShowConfig());
    EXPECT_THAT(dll.Calls(), ElementsAre(kCall2InitializePlugin, kCall2GetTable, kCall2Config, kCall2UninitializePlugin));
}

// The older table ends after func_get_config_text, just before a page that
// cannot be read: the project entries are never read without the flag.
TEST_F(Output2Config, AShortTableWorksWithoutReadingPastItsEnd) {
    dll.Control().shortTable = true;
    dll.Control().flag = 1 | 2;
    Construct();
    EXPECT_EQ(plugin->PluginName(), L"Test Output 2");
    EXPECT_TRUE(plugin->HasConfig());
    EXPECT_TRUE(plugin->ShowConfig());
    EXPECT_EQ(plugin->ConfigText(), std::optional<std::wstring>(L"quality: high"));
    EXPECT_TRUE(plugin->Execute(&info));
    // Counts cannot be negative, so a sum of 0 means that neither entry was called.
    EXPECT_EQ(dll.Count(kCall2LoadProject) + dll.Count(kCall2SaveProject), 0);
}

TEST_F(Output2Config, WithoutEntriesTheirOperationsGiveFalseOrNothing) {
    dll.Control().hasConfig = false;
    dll.Control().hasConfigText = false;
    dll.Control().hasLoadProject = false;
    dll.Control().hasSaveProject = false;
    Construct();
    EXPECT_FALSE(plugin->HasConfig());
    EXPECT_FALSE(plugin->ShowConfig());
    EXPECT_EQ(plugin->ConfigText(), std::nullopt);
    EXPECT_THAT(dll.Calls(), IsEmpty()) << "neither loads the plug-in";
    // Here the flag is still set but the entry is missing, so the answer is false, unlike the true
    // given to a plug-in without the flag.
    EXPECT_FALSE(plugin->SavePluginConfig());
    WriteFile(dll.ConfigFilePath(), {});
    EXPECT_FALSE(plugin->LoadPluginConfig());
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
