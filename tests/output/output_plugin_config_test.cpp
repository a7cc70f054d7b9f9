// The configuration folder and files, LoadPluginConfig, SavePluginConfig and
// ShowConfig.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <system_error>
#include <thread>

#include "output_test_support.hpp"
#include "platform/atomic_file_write.hpp"
#include "platform/folders.hpp"
#include "platform/whole_file.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// This overload of exists throws on any error other than a missing file, so a false result does
// mean that the file is absent.
bool Exists(const std::wstring& path) { return std::filesystem::exists(std::filesystem::path(path)); }

// A plug-in with a saved configuration and a log that starts after
// construction.
class OutputPluginConfig : public ::testing::Test {
protected:
    // Constructing the plug-in already runs its table, init and exit calls. Without clearing the
    // log here, every exact call list in the tests would have to begin with those three entries.
    void SetUp() override {
        plugin = std::make_unique<OutputPlugin>(dll.Path().c_str(), TestHosting());
        dll.ClearLog();
    }
    // The size the plug-in announces and the number of bytes it then fills in are set apart from
    // the bytes themselves, so a test can make them disagree. The list has to fit configBytes, and
    // bytes past its end keep their former values.
    void SetConfigBytes(std::initializer_list<std::uint8_t> bytes, int announced, int filled) {
        std::copy(bytes.begin(), bytes.end(), dll.Control().configBytes);
        dll.Control().configGetSize = announced;
        dll.Control().configFillBytes = filled;
    }

    // Members are destroyed in reverse order, so the plug-in object goes before the DLL it was
    // built on. Keep this order. The pointer below is filled in SetUp, once the DLL has a path to
    // give.
    TestOutputDll dll;
    std::unique_ptr<OutputPlugin> plugin;
};

TEST_F(OutputPluginConfig, FolderIsBelowTheLocalApplicationDataFolder) {
    PWSTR raw = nullptr;
    // This is an ASSERT because the next line builds a string from raw, which stays null on
    // failure. The caller owns the returned memory, hence the copy before CoTaskMemFree.
    ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw), S_OK);
    const std::wstring localAppData = raw;
    ::CoTaskMemFree(raw);
    EXPECT_EQ(OutputPlugin::ConfigDataDirPath(), localAppData + L"\\kestrom-diri\\kestrom.aviutl.plugins");
    // Equal addresses show that both calls return a reference to one stored string, not a new
    // string each time.
    EXPECT_EQ(&OutputPlugin::ConfigDataDirPath(), &OutputPlugin::ConfigDataDirPath());
}

TEST_F(OutputPluginConfig, FileIsNamedAfterThePluginFileNameWhateverItsFolder) {
    // The suffix is added to the whole file name, extension included: a plug-in called a.auo would
    // get a.auo.auoconf.
    EXPECT_EQ(plugin->PluginConfigFilePath(), OutputPlugin::ConfigDataDirPath() + L"\\" + dll.FileName() + L".auoconf");
    // A plug-in of the same name in another folder shares the file.
    TestOutputDll sameName(dll.FileName());
    OutputPlugin other(sameName.Path().c_str(), TestHosting());
    // This guards the next check: if both objects had the same path, equal configuration paths
    // would prove nothing about the folder being ignored.
    EXPECT_NE(other.PluginFilePath(), plugin->PluginFilePath());
    EXPECT_EQ(other.PluginConfigFilePath(), plugin->PluginConfigFilePath());
}

// The empty log shows that the missing file is noticed before the module is used: not even the
// table is asked for.
TEST_F(OutputPluginConfig, LoadWithoutAFileDoesNotLoadThePlugin) {
    EXPECT_FALSE(plugin->LoadPluginConfig());
    EXPECT_THAT(dll.Calls(), IsEmpty());
}

TEST_F(OutputPluginConfig, LoadHandsTheWholeFileToConfigSetFunc) {
    // The zero in the middle shows that the data travels by length and not as a terminated string,
    // which would end after 9, 8, 7.
    WriteFile(plugin->PluginConfigFilePath(), {9, 8, 7, 0, 5});
    EXPECT_TRUE(plugin->LoadPluginConfig());
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallConfigSet, kCallExit));
    EXPECT_EQ(dll.Control().receivedConfigSize, 5);
    EXPECT_THAT(std::vector<std::uint8_t>(dll.Control().receivedConfig, dll.Control().receivedConfig + 5),
                ElementsAre(9, 8, 7, 0, 5));
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// One row of the load table: the stored bytes, how the plug-in reacts to them, and the result and
// complete call log that must follow.
struct LoadCase {
    const char* name;
    std::vector<std::uint8_t> file;
    int configSetResult;
    bool hasConfigSet;
    bool expected;
    std::vector<std::int32_t> calls;
};

// The fixture already derives from Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class OutputPluginConfigLoad : public OutputPluginConfig, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(OutputPluginConfigLoad, IsTrueOnlyWhenThePluginAcceptsTheBytes) {
    const LoadCase& c = GetParam();
    // These switches are changed after SetUp has constructed the object, and they still take
    // effect because LoadPluginConfig loads the plug-in again and takes a fresh table.
    dll.Control().configSetResult = c.configSetResult;
    dll.Control().hasConfigSet = c.hasConfigSet;
    WriteFile(plugin->PluginConfigFilePath(), c.file);
    EXPECT_EQ(plugin->LoadPluginConfig(), c.expected);
    EXPECT_EQ(dll.Calls(), c.calls);
}

// The results 1 and 77 give true while 0 and -1 give false, so the sign decides: a plain test for
// nonzero would wrongly accept -1. Every row whose table was obtained ends with the exit call,
// whatever the answer was.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPluginConfigLoad,
    ::testing::Values(
        LoadCase{"Accepted", {1, 2}, 1, true, true, {kCallGetTable, kCallInit, kCallConfigSet, kCallExit}},
        LoadCase{"ResultAboveOne", {1, 2}, 77, true, true, {kCallGetTable, kCallInit, kCallConfigSet, kCallExit}},
        LoadCase{"RefusedWithZero", {1, 2}, 0, true, false, {kCallGetTable, kCallInit, kCallConfigSet, kCallExit}},
        LoadCase{"RefusedWithNegative", {1, 2}, -1, true, false,
                 {kCallGetTable, kCallInit, kCallConfigSet, kCallExit}},
        // An empty file is loaded as far as the plug-in but not handed to it.
        LoadCase{"EmptyFile", {}, 1, true, false, {kCallGetTable, kCallInit, kCallExit}},
        LoadCase{"NoConfigSetFunc", {1, 2}, 1, false, false, {kCallGetTable, kCallInit, kCallExit}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same initResult makes the constructor throw, but here the failure becomes a false result. It
// is set after SetUp so that construction itself succeeds. The bytes never reach the plug-in, yet
// exit still follows the failed init.
TEST_F(OutputPluginConfig, LoadSwallowsAPluginThatNoLongerInitialises) {
    WriteFile(plugin->PluginConfigFilePath(), {1});
    dll.Control().initResult = 0;
    EXPECT_FALSE(plugin->LoadPluginConfig());
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallExit));
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(OutputPluginConfig, SaveStoresWhatTheFreshlyLoadedPluginReports) {
    // Eight old bytes against three new ones: if the file were overwritten in place without being
    // cut, five 0xEE bytes would remain at its end.
    WriteFile(plugin->PluginConfigFilePath(), {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    SetConfigBytes({1, 2, 3}, 3, 3);
    EXPECT_TRUE(plugin->SavePluginConfig());
    // The stored configuration is not handed to it first; the file is
    // replaced whole, shorter than before.
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallConfigGet, kCallConfigGet, kCallExit));
    // Saving takes two calls. The first passes null data and size 0 and gets the needed size back,
    // here 3; the second passes a real buffer of that size to be filled.
    const auto gets = dll.Entries(kCallConfigGet);
    EXPECT_EQ(gets[0].a, 1);  // null data
    EXPECT_EQ(gets[0].b, 0);
    EXPECT_EQ(gets[1].a, 0);
    EXPECT_EQ(gets[1].b, 3);
    EXPECT_THAT(ReadFile(plugin->PluginConfigFilePath()), ElementsAre(1, 2, 3));
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(OutputPluginConfig, SaveOfAShortSecondFillKeepsTheAnnouncedLengthWithZeros) {
    // The plug-in announces 6 bytes but fills only 2. The buffer is zeroed beforehand and written
    // at the announced length, so the file holds A1 A2 followed by four zeros, and not the
    // unfilled A3 to A6.
    SetConfigBytes({0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}, 6, 2);
    EXPECT_TRUE(plugin->SavePluginConfig());
    EXPECT_THAT(ReadFile(plugin->PluginConfigFilePath()), ElementsAre(0xA1, 0xA2, 0, 0, 0, 0));
}

TEST_F(OutputPluginConfig, SaveOfNothingLeavesTheFileUntouched) {
    const std::vector<std::uint8_t> old{4, 5, 6};
    WriteFile(plugin->PluginConfigFilePath(), old);
    // Zero and negative sizes both mean that there is nothing to save. A size of -5 must be
    // stopped before it is used as a buffer length.
    for (int announced : {0, -5}) {
        SetConfigBytes({1}, announced, 1);
        EXPECT_FALSE(plugin->SavePluginConfig());
        EXPECT_EQ(ReadFile(plugin->PluginConfigFilePath()), old);
    }
    // Without the function in its table the plug-in cannot be asked at all, so this third attempt
    // adds nothing to the count below: one query for 0, one for -5, none here.
    dll.Control().hasConfigGet = false;
    EXPECT_FALSE(plugin->SavePluginConfig());
    EXPECT_EQ(ReadFile(plugin->PluginConfigFilePath()), old);
    // Only one call each time: the size query.
    EXPECT_EQ(dll.Count(kCallConfigGet), 2);
}

// Two saves cover both situations: the first creates the file, the second has to replace an
// existing one.
TEST_F(OutputPluginConfig, SaveLeavesNoTemporaryFileBehind) {
    SetConfigBytes({7, 7}, 2, 2);
    ASSERT_TRUE(plugin->SavePluginConfig());
    ASSERT_TRUE(plugin->SavePluginConfig());
    EXPECT_THAT(ReadFile(plugin->PluginConfigFilePath()), ElementsAre(7, 7));
    std::vector<std::wstring> ours;
    // The folder is shared with other plug-ins' files, so only names that begin with this DLL's
    // file name count; rfind with position 0 is a prefix test. A leftover whose name starts with
    // the target's name would appear as a second entry.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(OutputPlugin::ConfigDataDirPath()))) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.rfind(dll.FileName(), 0) == 0) ours.push_back(name);
    }
    EXPECT_THAT(ours, ElementsAre(dll.FileName() + L".auoconf"));
}

// The shared configuration folder is not removed to show this (other test
// programs may be using it); the folder chain is made in a folder of the
// test's own instead.
TEST(ConfigFolders, ChainIsCreatedWithEveryMissingParent) {
    // Three levels are missing below the temporary folder, so creating just the last one would
    // fail.
    TempFolder temp;
    const std::wstring chain = temp / L"kestrom-diri\\kestrom.aviutl.plugins\\deeper";
    platform::CreateFolderChain(chain);
    EXPECT_TRUE(platform::FolderExists(chain));
    platform::CreateFolderChain(chain + L"\\");  // existing, with a trailing separator
    // A file where a folder should be is a failure.
    WriteFile(temp / L"file", {1});
    // The parent exists but is a file. This must be reported, and not be taken for a folder that
    // is already there.
    EXPECT_THROW(platform::CreateFolderChain(temp / L"file\\sub"), std::system_error);
}

TEST(ConfigFolders, WholeFileIsReplacedByAMoveOfANewFile) {
    TempFolder temp;
    const std::wstring path = temp / L"a.auoconf";
    // The lengths go 5, 1, 0. Each write has to drop the old content completely, and the empty one
    // has to leave an empty file that can still be read, not remove it.
    platform::WriteWholeFileAtomically(path, std::vector<std::uint8_t>{1, 2, 3, 4, 5});
    platform::WriteWholeFileAtomically(path, std::vector<std::uint8_t>{9});
    EXPECT_THAT(platform::ReadWholeFile(path), ElementsAre(9));
    platform::WriteWholeFileAtomically(path, std::vector<std::uint8_t>{});
    EXPECT_THAT(platform::ReadWholeFile(path), IsEmpty());
    // The folder is listed afresh at each call, so the same lambda serves before and after the
    // failing write. Directory iteration has no fixed order, which is why the later check on two
    // names is unordered.
    const auto names = [&] {
        std::vector<std::wstring> all;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(temp.Path()))) {
            all.push_back(e.path().filename().wstring());
        }
        return all;
    };
    EXPECT_THAT(names(), ElementsAre(L"a.auoconf"));
    // A target that cannot be replaced (a folder) fails and leaves no
    // temporary file.
    ASSERT_TRUE(::CreateDirectoryW((temp / L"dir").c_str(), nullptr));
    EXPECT_THROW(platform::WriteWholeFileAtomically(temp / L"dir", std::vector<std::uint8_t>{1}), std::system_error);
    EXPECT_THAT(names(), ::testing::UnorderedElementsAre(L"a.auoconf", L"dir"));
}

// No file was stored beforehand, so the last check also shows that a failed save does not create
// one.
TEST_F(OutputPluginConfig, SaveSwallowsAPluginThatNoLongerInitialises) {
    dll.Control().initResult = 0;
    EXPECT_FALSE(plugin->SavePluginConfig());
    EXPECT_FALSE(Exists(plugin->PluginConfigFilePath()));
}

TEST_F(OutputPluginConfig, DialogSeesInitSetConfigGetGetExitInThatOrder) {
    WriteFile(plugin->PluginConfigFilePath(), {3, 1});
    SetConfigBytes({5, 6, 7, 8}, 4, 4);
    // An invented handle value is enough, because the test only follows it into the log. It is
    // small enough to survive a 32-bit field unchanged.
    void* const owner = reinterpret_cast<void*>(0x1234);
    EXPECT_TRUE(plugin->ShowConfig(owner));
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallConfigSet, kCallConfig, kCallConfigGet,
                                         kCallConfigGet, kCallExit));
    const auto config = dll.Entries(kCallConfig).at(0);
    EXPECT_EQ(config.a, 0x1234);
    // The plug-in's module in the host process of the other bitness is that
    // process's own.
    if (OtherBitnessRun()) {
        EXPECT_NE(config.b, 0);
    } else {
        // The log holds the module handle as a 32-bit value, so the real handle is cut down in the
        // same way before the two are compared.
        EXPECT_EQ(config.b, static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(dll.Module())));
    }
    EXPECT_THAT(ReadFile(plugin->PluginConfigFilePath()), ElementsAre(5, 6, 7, 8));
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// A dialog result of 0 ends the sequence before any kCallConfigGet, so the bytes 5 to 8 that the
// plug-in would have reported never replace 3, 1.
TEST_F(OutputPluginConfig, CancelledDialogLeavesTheFileAsItWas) {
    WriteFile(plugin->PluginConfigFilePath(), {3, 1});
    SetConfigBytes({5, 6, 7, 8}, 4, 4);
    dll.Control().configResult = 0;
    EXPECT_FALSE(plugin->ShowConfig());
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallConfigSet, kCallConfig, kCallExit));
    EXPECT_EQ(dll.Entries(kCallConfig).at(0).a, 0);  // no owner window
    EXPECT_THAT(ReadFile(plugin->PluginConfigFilePath()), ElementsAre(3, 1));
}

TEST_F(OutputPluginConfig, DialogWithoutAFileOrASaveStillReportsTheDialog) {
    // Nothing stored, so nothing handed over; the plug-in reports no bytes,
    // so nothing saved; the accepted dialog still gives true.
    SetConfigBytes({}, 0, 0);
    EXPECT_TRUE(plugin->ShowConfig());
    // There is a single kCallConfigGet because the size query answers 0, which leaves no buffer to
    // fill with a second call.
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallConfig, kCallConfigGet, kCallExit));
    EXPECT_FALSE(Exists(plugin->PluginConfigFilePath()));
}

TEST_F(OutputPluginConfig, DisposeFromInsideTheDialogLeavesTheDialogsCopyLoaded) {
    KESTROM_SKIP_WHEN_HOSTED("the dialog's hook is code in the test's process");
    SetConfigBytes({2, 4}, 2, 2);
    // The plus sign turns the lambda without captures into a plain function pointer, so the object
    // has to arrive through the context. Dispose therefore runs while ShowConfig is still on the
    // stack.
    dll.Control().configHook = +[](void* context) { static_cast<OutputPlugin*>(context)->Dispose(); };
    dll.Control().configHookContext = plugin.get();
    EXPECT_TRUE(plugin->ShowConfig());
    // The save after the dialog still reached the loaded copy, which was
    // exited once, at the end.
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallConfig, kCallConfigGet, kCallConfigGet,
                                         kCallExit));
    EXPECT_THAT(ReadFile(plugin->PluginConfigFilePath()), ElementsAre(2, 4));
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// Destroying the object while one of its configuration calls runs leaves
// the module loaded under that call: it returns normally, and the module is
// exited and unloaded once, when it does.
TEST_F(OutputPluginConfig, DestroyingTheObjectDuringItsConfigurationCallLetsTheCallFinish) {
    struct Case {
        const char* name;
        // ShowConfig takes an owner argument, and a default argument does not change its type, so
        // it cannot be stored in this pointer. Null stands for it, and the call below chooses.
        bool (OutputPlugin::*call)();  // null: ShowConfig()
        bool fromTheDialog;  // else from another thread while the plug-in initialises
        std::vector<std::int32_t> calls;
    };
    const std::vector<Case> cases = {
        {"ShowConfig, from the dialog", nullptr, true,
         {kCallGetTable, kCallInit, kCallConfigSet, kCallConfig, kCallConfigGet, kCallConfigGet, kCallExit}},
        {"ShowConfig, from another thread", nullptr, false,
         {kCallGetTable, kCallInit, kCallConfigSet, kCallConfig, kCallConfigGet, kCallConfigGet, kCallExit}},
        {"LoadPluginConfig", &OutputPlugin::LoadPluginConfig, false,
         {kCallGetTable, kCallInit, kCallConfigSet, kCallExit}},
        {"SavePluginConfig", &OutputPlugin::SavePluginConfig, false,
         {kCallGetTable, kCallInit, kCallConfigGet, kCallConfigGet, kCallExit}},
    };
    for (const Case& c : cases) {
        // The dialog's hook is code in the test's process.
        if (c.fromTheDialog && HostedRun()) continue;
        SCOPED_TRACE(c.name);
        // Each case gets its own DLL, so the log, the control values and the check for a single
        // exit start afresh.
        TestOutputDll own;
        TestOutputControl& control = own.Control();
        control.configBytes[0] = 6;
        control.configBytes[1] = 7;
        control.configGetSize = control.configFillBytes = 2;
        WriteFile(own.ConfigFilePath(), {6, 7});
        auto object = std::make_unique<OutputPlugin>(own.Path().c_str(), TestHosting());
        // The call is made through this plain pointer, because object is reset while the call
        // runs, possibly on another thread.
        OutputPlugin* const raw = object.get();
        own.ClearLog();

        HANDLE initStarted = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE initGoOn = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread destroyer;
        if (c.fromTheDialog) {
            // The context is the address of the unique_ptr, not of the plug-in, so the hook can
            // destroy the object. The destructor has finished before the dialog call returns to
            // ShowConfig.
            control.configHook = +[](void* context) { static_cast<std::unique_ptr<OutputPlugin>*>(context)->reset(); };
            control.configHookContext = &object;
        } else {
            // Init signals event 0 and then waits for event 1, which holds the plug-in inside init
            // until the other thread has destroyed the object.
            control.events[0] = initStarted;
            control.events[1] = initGoOn;
            control.initSignalEvent = 0;
            control.initWaitEvent = 1;
            // initGoOn is set only after reset returns, while init waits for it. The destructor
            // must therefore not wait for the running call, or both threads would hang.
            destroyer = std::thread([&] {
                ::WaitForSingleObject(initStarted, INFINITE);
                object.reset();
                ::SetEvent(initGoOn);
            });
        }
        const bool result = c.call != nullptr ? (raw->*c.call)() : raw->ShowConfig();
        // The join has to come before the handles are closed and before object is read below,
        // since the thread uses both by reference.
        if (destroyer.joinable()) destroyer.join();
        ::CloseHandle(initStarted);
        ::CloseHandle(initGoOn);

        EXPECT_TRUE(result);
        EXPECT_EQ(object, nullptr);
        EXPECT_THAT(own.Calls(), ElementsAreArray(c.calls));
        EXPECT_EQ(own.Count(kCallExit), 1);
        EXPECT_TRUE(own.ReleaseAndCheckUnloaded());
    }
    // The skip stands after the loop so that a hosted run still checks the other cases before it
    // is marked as skipped.
    KESTROM_SKIP_WHEN_HOSTED("ShowConfig, from the dialog: the dialog's hook is code in the test's process");
}

TEST_F(OutputPluginConfig, DialogIsRefusedWithoutLoadingWhenThePluginHasNone) {
    // The fixture's object was described in SetUp with a dialog. HasConfig is taken at
    // construction, so this test needs a DLL whose switch is off before its object is made; the
    // refusal then needs no load.
    TestOutputDll noDialog;
    noDialog.Control().hasConfig = false;
    OutputPlugin other(noDialog.Path().c_str(), TestHosting());
    noDialog.ClearLog();
    EXPECT_FALSE(other.ShowConfig());
    EXPECT_THAT(noDialog.Calls(), IsEmpty());
}

TEST_F(OutputPluginConfig, DialogOfAPluginThatNoLongerLoadsGivesFalse) {
    dll.Control().initResult = 0;
    EXPECT_FALSE(plugin->ShowConfig());
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallExit));
    // The same object works again once init succeeds, so the failed attempt has left no load
    // behind. The log is not cleared in between, hence two init calls in the count.
    dll.Control().initResult = 1;
    SetConfigBytes({1}, 1, 1);
    EXPECT_TRUE(plugin->ShowConfig());
    EXPECT_EQ(dll.Count(kCallInit), 2);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
