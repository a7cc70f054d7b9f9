// Loading, describing, configuring and releasing an input plug-in.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "support/media_formats.hpp"
#include "support/test_input_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::TestHosting;
using kestrom::aviutl::plugins::testing::OtherBitnessRun;
using kestrom::aviutl::plugins::testing::TestPluginFolder;
using kestrom::aviutl::plugins::testing::DeclareVideo;
using kestrom::aviutl::plugins::testing::MakeBitmapHeader;
using kestrom::aviutl::plugins::testing::TestInputConfigHookFunc;
using kestrom::aviutl::plugins::testing::TestInputControl;
using kestrom::aviutl::plugins::testing::TestInputDll;
using ::testing::ElementsAre;

// Checks the life of an InputPlugin apart from media files: loading the module, reading its
// description, showing its dialog and releasing it. The test module's behaviour is steered through
// its control block, mostly before the InputPlugin is constructed, and its log then shows which
// entry points ran and in what order. On a normal run the table is fetched, the plug-in is
// initialised, and on release it is told to exit before the module is unloaded. The messages below
// are what follows the plug-in path in an exception's text.
const std::wstring kNotAPlugin = L" は有効なAviUtl入力プラグインではありません。";
const std::wstring kNoInterface = L" からインタフェースを取得できませんでした。";
const std::wstring kInitFailed = L" の初期化に失敗しました。";

class InputPluginLoad : public ::testing::Test {
protected:
    TestInputDll dll;
};

// One way to make loading fail: steer changes the test plug-in before construction, and initCalled
// tells whether loading got as far as the plug-in's init function.
struct LoadFailure {
    const char* name;
    std::function<void(TestInputControl&)> steer;
    std::wstring message;  // after the path
    bool initCalled;
};

class InputPluginLoadFailure : public ::testing::TestWithParam<LoadFailure> {};

// A constructor that throws gets no destructor call, so it has to unload the module itself. Exit
// must not run, not even after an init that was called and reported failure.
TEST_P(InputPluginLoadFailure, RaisesApplicationExceptionAfterPathAndUnloadsWithoutExit) {
    TestInputDll dll;
    GetParam().steer(dll.Control());
    try {
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        FAIL() << "construction succeeded";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), dll.Path() + GetParam().message);
        // what() carries the same text as Message(), in UTF-8.
        EXPECT_EQ(e.what(), ToUtf8(dll.Path() + GetParam().message));
    }
    EXPECT_EQ(dll.Count("init"), GetParam().initCalled ? 1 : 0);
    EXPECT_EQ(dll.Count("exit"), 0);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// A missing table, open, close or info function is found before init is called; only the last case
// reaches init.
INSTANTIATE_TEST_SUITE_P(
    Table, InputPluginLoadFailure,
    ::testing::Values(LoadFailure{"TableNull", [](auto& c) { c.tableNull = true; }, kNoInterface, false},
                      LoadFailure{"NoOpen", [](auto& c) { c.hasOpen = false; }, kNoInterface, false},
                      LoadFailure{"NoClose", [](auto& c) { c.hasClose = false; }, kNoInterface, false},
                      LoadFailure{"NoInfoGet", [](auto& c) { c.hasInfoGet = false; }, kNoInterface, false},
                      LoadFailure{"InitFails", [](auto& c) { c.initResult = 0; }, kInitFailed, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct NotAPluginCase {
    const char* name;
    std::wstring path;
};

class InputPluginNotAPlugin : public ::testing::TestWithParam<NotAPluginCase> {};

TEST_P(InputPluginNotAPlugin, RaisesArgumentExceptionNamingAuiPath) {
    try {
        InputPlugin plugin(GetParam().path.c_str(), TestHosting());
        FAIL() << "construction succeeded";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.Message(), GetParam().path + kNotAPlugin);
        EXPECT_EQ(e.ParamName(), L"auiPath");
    }
}

// Covers a file that does not exist, an empty path and a module that loads but lacks the export;
// the three give the same exception and message.
INSTANTIATE_TEST_SUITE_P(Paths, InputPluginNotAPlugin,
                         ::testing::Values(NotAPluginCase{"Missing", L"no\\such\\plugin.aui"},
                                           NotAPluginCase{"Empty", L""},
                                           NotAPluginCase{"NoExport", TestPluginFolder() + L"no_export_plugin.aui"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputPluginNotAPluginModule, DllWithoutExportIsUnloadedAgain) {
    const std::wstring path = TestPluginFolder() + L"no_export_plugin.aui";
    EXPECT_THROW(InputPlugin plugin(path.c_str(), TestHosting()), ArgumentException);
    // A null handle shows that no reference to the module was left behind by the failed
    // constructor.
    EXPECT_EQ(::GetModuleHandleW(path.c_str()), nullptr);
}

TEST(InputPluginNullPath, RaisesArgumentNull) {
    try {
        InputPlugin plugin(static_cast<const wchar_t*>(nullptr), TestHosting());
        FAIL();
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), L"auiPath");
    }
}

// The inner block ends the plug-in's life before the last checks, so the log can be compared
// before and after destruction.
TEST_F(InputPluginLoad, DescribesThePluginFromItsTable) {
    {
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        EXPECT_EQ(plugin.PluginFilePath(), dll.Path());
        EXPECT_EQ(plugin.PluginFileName(), L"test_input_plugin.aui");
        EXPECT_EQ(plugin.PluginName(), L"Test Input");
        EXPECT_EQ(plugin.ToString(), plugin.PluginName());
        EXPECT_EQ(plugin.PluginInfo(), L"Test Input 1.0");
        EXPECT_EQ(plugin.FileFilter(), L"Test File (*.tst)|*.tst");
        EXPECT_EQ(plugin.InputTypes(), InputFlags::Video | InputFlags::Audio);
        EXPECT_TRUE(plugin.HasConfig());
        EXPECT_EQ(plugin.Yuy2Scale(), Yuy2ScaleType::Full);
        // The setter stores the value unchecked, so a number outside the enumeration reads back as
        // it was given.
        plugin.Yuy2Scale(static_cast<Yuy2ScaleType>(7));
        EXPECT_EQ(static_cast<int>(plugin.Yuy2Scale()), 7);
        EXPECT_FALSE(plugin.IsMediaFileOpened());
        // Reading the properties adds no entry: after loading, none of these getters makes a
        // logged call into the plug-in.
        EXPECT_THAT(dll.Log(), ElementsAre("table", "init"));
    }
    EXPECT_THAT(dll.Log(), ElementsAre("table", "init", "exit"));
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(InputPluginLoad, FileNameIsTheTextAfterTheLastSeparator) {
    // The module loader accepts both separators; a colon ends a drive prefix.
    std::wstring mixed = dll.Path();
    // Turns the last backslash into a slash. The file path must keep this spelling, while the file
    // name still starts after it.
    mixed[mixed.find_last_of(L'\\')] = L'/';
    InputPlugin plugin(mixed.c_str(), TestHosting());
    EXPECT_EQ(plugin.PluginFilePath(), mixed);
    EXPECT_EQ(plugin.PluginFileName(), L"test_input_plugin.aui");
}

TEST_F(InputPluginLoad, TypeFlagsAreCopiedUnmasked) {
    // 0x45 is 0x40 + 0x04 + 0x01; the bits come through unchanged, whether or not the enumeration
    // names them.
    dll.Control().typeFlags = 0x45;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(static_cast<int>(plugin.InputTypes()), 0x45);
}

struct FilterCase {
    const char* name;
    // The plug-in's form of the filter: texts that each end in a zero byte, with an empty text
    // closing the list.
    std::string list;
    std::wstring joined;
};

class InputPluginFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(InputPluginFilter, JoinsTextsWithBars) {
    TestInputDll dll;
    // Copies by length, because a string copy would stop at the first zero byte inside the list.
    std::memcpy(dll.Control().fileFilter, GetParam().list.data(), GetParam().list.size());
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(plugin.FileFilter(), GetParam().joined);
}

// The explicit lengths keep the embedded zeros. "A\0B\0C\0D\0\0" is 9 bytes and gives A|B|C|D,
// with no bar after the last text; a list that ends at once gives empty text.
INSTANTIATE_TEST_SUITE_P(Lists, InputPluginFilter,
                         ::testing::Values(FilterCase{"One", std::string("*.avi\0\0", 7), L"*.avi"},
                                           FilterCase{"Several", std::string("A\0B\0C\0D\0\0", 9), L"A|B|C|D"},
                                           FilterCase{"Empty", std::string("\0\0", 2), L""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputPluginLoad, NullTextsGiveEmptyText) {
    dll.Control().pluginNameNull = dll.Control().pluginInfoNull = dll.Control().fileFilterNull = true;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(plugin.PluginName(), L"");
    EXPECT_EQ(plugin.PluginInfo(), L"");
    EXPECT_EQ(plugin.FileFilter(), L"");
}

TEST_F(InputPluginLoad, OptionalEntriesMayBeMissing) {
    auto& c = dll.Control();
    // Unlike open, close and info, these four functions may be absent without making the
    // constructor throw.
    c.hasInit = c.hasReadVideo = c.hasReadAudio = c.hasConfig = false;
    {
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        EXPECT_FALSE(plugin.HasConfig());
        EXPECT_FALSE(plugin.ShowConfig());
    }
    // Without initFunc the plug-in counts as initialised: exitFunc still runs.
    EXPECT_THAT(dll.Log(), ElementsAre("table", "exit"));
}

// Release is asked for three times, by two Dispose calls and the destructor, and must reach the
// plug-in once.
TEST_F(InputPluginLoad, DisposeTwiceThenDestructionExitsAndUnloadsOnce) {
    {
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        plugin.Dispose();
        plugin.Dispose();
        // Released: no table to reach, the description stays readable.
        EXPECT_FALSE(plugin.HasConfig());
        EXPECT_FALSE(plugin.ShowConfig());
        EXPECT_FALSE(plugin.OpenMediaFile(L"a.tst"));
        EXPECT_EQ(plugin.ReadMediaFileImage(0), nullptr);
        EXPECT_EQ(plugin.ReadMediaFileAudio(0, 10), nullptr);
        EXPECT_EQ(plugin.PluginName(), L"Test Input");
    }
    EXPECT_EQ(dll.Count("exit"), 1);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(InputPluginLoad, ShowConfigPassesOwnerAndTheModuleHandle) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    // Leaves just the dialog calls in the log for the parsing below.
    dll.ClearLog();
    EXPECT_TRUE(plugin.ShowConfig());
    EXPECT_TRUE(plugin.ShowConfig(reinterpret_cast<void*>(0x1234)));
    // ShowConfig passes on the plug-in's own result: the call is made and logged, but returns
    // false.
    dll.Control().configResult = 0;
    EXPECT_FALSE(plugin.ShowConfig());
    // "config OWNER MODULE", as the plug-in prints pointers: hexadecimal
    // digits as wide as its own.
    std::vector<std::uint64_t> owners;
    for (const std::string& line : dll.Lines("config ")) {
        // The prefix "config " is 7 characters, so the owner's digits start at index 7 and run to
        // the next space; the module's digits follow it.
        const std::size_t space = line.find(' ', 7);
        owners.push_back(std::stoull(line.substr(7, space - 7), nullptr, 16));
        const std::uint64_t module = std::stoull(line.substr(space + 1), nullptr, 16);
        // The plug-in's module in the host process of the other bitness is
        // that process's own.
        if (OtherBitnessRun()) {
            EXPECT_NE(module, 0u);
        } else {
            EXPECT_EQ(module, reinterpret_cast<std::uintptr_t>(dll.Module()));
        }
    }
    // Without an argument the owner is null. The third entry belongs to the call that returned
    // false.
    EXPECT_THAT(owners, ElementsAre(0u, 0x1234u, 0u));
}

TEST_F(InputPluginLoad, ShowConfigWithoutConfigFuncCallsNothing) {
    dll.Control().hasConfig = false;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    dll.ClearLog();
    // An owner is given, yet with no config function there is nothing to pass it to.
    EXPECT_FALSE(plugin.ShowConfig(reinterpret_cast<void*>(0x1234)));
    EXPECT_TRUE(dll.Log().empty());
}

// The dialog's message loop, or another thread, releasing the object while
// the dialog runs: the file is closed at once, but exitFunc and the unload
// wait until the dialog's call has returned, and happen once.
TEST(InputPluginDialog, ReleasingTheObjectDuringItsDialogLetsTheDialogFinish) {
    KESTROM_SKIP_WHEN_HOSTED("the dialog's hook is code in the test's process");
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<InputPlugin>&)> release;
    };
    // The third case joins its thread inside the hook. A release that waited for the dialog to end
    // would therefore deadlock, as the dialog cannot return before the join does.
    const std::vector<Case> cases = {
        {"destroyed from the dialog", [](std::unique_ptr<InputPlugin>& p) { p.reset(); }},
        {"disposed from the dialog", [](std::unique_ptr<InputPlugin>& p) { p->Dispose(); }},
        {"destroyed from another thread", [](std::unique_ptr<InputPlugin>& p) { std::thread([&] { p.reset(); }).join(); }},
    };
    const std::vector<std::uint8_t> frames(24, 0x40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh module for each case, since a case ends by checking that its module is unloaded.
        TestInputDll own;
        DeclareVideo(own.Control(), MakeBitmapHeader(4, 2, 24, BI_RGB), {}, frames, 24);
        auto plugin = std::make_unique<InputPlugin>(own.Path().c_str(), TestHosting());
        // Kept because the hook may empty the unique_ptr. It is used for the ShowConfig call and
        // not afterwards, when the object may be gone.
        InputPlugin* const raw = plugin.get();
        ASSERT_TRUE(plugin->OpenMediaFile(L"a.tst"));
        own.ClearLog();
        // State for the hook, which is a plain function pointer and cannot capture. The starting
        // values -1 and false make the checks fail if the hook never runs.
        struct HookContext {
            const Case& c;
            std::unique_ptr<InputPlugin>& plugin;
            TestInputDll& dll;
            int exitsInDialog = -1;
            bool stillLoadedInDialog = false;
        } context{c, plugin, own};
        const auto setHook = reinterpret_cast<TestInputConfigHookFunc>(
            reinterpret_cast<void*>(::GetProcAddress(own.Module(), "TestInputConfigHook")));
        setHook(
            [](void* raw) {
                auto& context = *static_cast<HookContext*>(raw);
                context.c.release(context.plugin);
                context.exitsInDialog = context.dll.Count("exit");
                HMODULE module = nullptr;
                // Asks for the module without raising its reference count, so that the question
                // does not itself keep the module loaded.
                context.stillLoadedInDialog = ::GetModuleHandleExW(
                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, context.dll.Path().c_str(), &module);
            },
            &context);

        // The result of the dialog must still arrive although the object was released while the
        // call was running.
        EXPECT_TRUE(raw->ShowConfig());
        EXPECT_EQ(context.exitsInDialog, 0);
        EXPECT_TRUE(context.stillLoadedInDialog);
        // The close entry comes from the release inside the dialog, the exit entry from after the
        // dialog's call has returned.
        EXPECT_THAT(own.Log(), ElementsAre(::testing::StartsWith("config "), ::testing::StartsWith("close "), "exit"));
        // Matters for the disposed case, where the object still exists: its destructor must not
        // run exit a second time. In the other two cases the pointer is already empty.
        plugin.reset();
        EXPECT_EQ(own.Count("exit"), 1);
        EXPECT_TRUE(own.ReleaseAndCheckUnloaded());
    }
}

// Records how the public Dispose() reaches the overridable Dispose(bool). The override would hide
// the base class's Dispose(), so a using-declaration brings that name back.
class DisposeRecordingPlugin : public InputPlugin {
public:
    using InputPlugin::InputPlugin;
    using InputPlugin::Dispose;
    int disposeCalls = 0;
    bool lastDisposing = false;

protected:
    void Dispose(bool disposing) override {
        ++disposeCalls;
        lastDisposing = disposing;
        // The base version does the actual release, so an override has to pass the call on.
        InputPlugin::Dispose(disposing);
    }
};

// Calls Dispose explicitly: a virtual call made from the base class's destructor would no longer
// reach the subclass's override.
TEST_F(InputPluginLoad, SubclassesSeeDisposeWithTrue) {
    DisposeRecordingPlugin plugin(dll.Path().c_str(), TestHosting());
    plugin.Dispose();
    EXPECT_EQ(plugin.disposeCalls, 1);
    EXPECT_TRUE(plugin.lastDisposing);
}

}  // namespace
