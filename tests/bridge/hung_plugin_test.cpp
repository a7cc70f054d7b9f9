// Plug-ins that hang in a host process: every kind of call ends when its
// object is disposed from another thread, within the grace period, with the
// call's stated failure and no host process left; construction and calls
// end at the caller's time limits; what a plug-in started ends with its
// host, whether that is disposed or crashes.

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/host_processes.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "kestrom/aviutl/plugins/plugin_log.hpp"
#include "plugins/hanging_behaviour.hpp"
#include "support/beside_exe.hpp"
#include "support/output_caller.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
namespace kt = kestrom::aviutl::plugins::testing;
using Clock = std::chrono::steady_clock;

// The default grace period of a host's end, and what a test allows beyond it.
constexpr auto kGrace = std::chrono::milliseconds(2000);
constexpr auto kSlack = std::chrono::milliseconds(1000);
constexpr const wchar_t* kChildName = L"kestrom_test_hang_child.exe";

std::wstring HangingInput() { return kt::BesideExe(sizeof(void*) == 8 ? L"hanging_input.aui2" : L"hanging_input.aui"); }
std::wstring HangingOutput() { return kt::BesideExe(sizeof(void*) == 8 ? L"hanging_output.auo2" : L"hanging_output.auo"); }

PluginHostOptions OutOfProcess() {
    PluginHostOptions options;
    options.hosting = PluginHosting::OutOfProcess;
    return options;
}

// Names where the plug-in hangs for the hosts started while it lives.
class HangAt {
public:
    explicit HangAt(const wchar_t* entry, bool child = false, bool crash = false) {
        ::SetEnvironmentVariableW(kt::kHangAtVariable, entry);
        ::SetEnvironmentVariableW(kt::kHangChildVariable, child ? kt::BesideExe(kChildName).c_str() : nullptr);
        ::SetEnvironmentVariableW(kt::kHangCrashVariable, crash ? L"1" : nullptr);
    }
    HangAt(const HangAt&) = delete;
    HangAt& operator=(const HangAt&) = delete;
    ~HangAt() {
        ::SetEnvironmentVariableW(kt::kHangAtVariable, nullptr);
        ::SetEnvironmentVariableW(kt::kHangChildVariable, nullptr);
        ::SetEnvironmentVariableW(kt::kHangCrashVariable, nullptr);
    }
};

int ChildrenRunning() {
    int count = 0;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, kChildName) == 0) ++count;
    }
    ::CloseHandle(snapshot);
    return count;
}

// Whether `holds` came true within `limit`.
bool Within(std::chrono::milliseconds limit, const std::function<bool()>& holds) {
    const auto end = Clock::now() + limit;
    for (;;) {
        if (holds()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Runs `call` on a thread of its own, lets it reach the plug-in, disposes
// the object with `dispose` from this thread, and checks that both end in
// time and that no host process is left.
void DisposeDuringCall(const std::function<void()>& call, const std::function<void()>& dispose) {
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        call();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(returned.load()) << "the call did not hang";
    const auto started = Clock::now();
    dispose();
    EXPECT_LT(Clock::now() - started, kGrace + kSlack) << "Dispose waited too long";
    EXPECT_TRUE(Within(kSlack, [&] { return returned.load(); })) << "the hung call did not return";
    if (!returned) {
        // Nothing more to learn; the thread is left to the process's end.
        caller.detach();
        return;
    }
    caller.join();
    EXPECT_LT(Clock::now() - started, kGrace + kSlack);
    EXPECT_TRUE(Within(kSlack, [] { return kt::HostProcessIds().empty(); })) << "a host process remains";
}

struct InputHang {
    const char* name;
    const wchar_t* entry;
    bool opened;  // the file is opened before the call
    // The hung call; true when it returned its stated failure.
    std::function<bool(InputPlugin&)> call;
};

class HungInputCall : public ::testing::TestWithParam<InputHang> {};

TEST_P(HungInputCall, EndsAtDisposeFromAnotherThread) {
    const InputHang& hang = GetParam();
    const HangAt at(hang.entry);
    InputPlugin plugin(HangingInput().c_str(), OutOfProcess());
    if (hang.opened) {
        ASSERT_TRUE(plugin.OpenMediaFile(L"movie.tst"));
    }
    bool failed = false;
    DisposeDuringCall([&] { failed = hang.call(plugin); }, [&] { plugin.Dispose(); });
    EXPECT_TRUE(failed);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, HungInputCall,
    ::testing::Values(
        InputHang{"Open", L"open", false, [](InputPlugin& p) { return !p.OpenMediaFile(L"movie.tst"); }},
        InputHang{"ReadImage", L"read", true, [](InputPlugin& p) { return p.ReadMediaFileImage(0) == nullptr; }},
        InputHang{"ReadAudio", L"audio", true,
                  [](InputPlugin& p) { return p.ReadMediaFileAudio(0, 100) == nullptr; }},
        InputHang{"Close", L"close", true, [](InputPlugin& p) { return !p.CloseMediaFile(); }}),
    [](const ::testing::TestParamInfo<InputHang>& info) { return std::string(info.param.name); });

TEST(HungInputCall, EndsAtDestructionFromAnotherThread) {
    const HangAt at(L"read");
    auto plugin = std::make_unique<InputPlugin>(HangingInput().c_str(), OutOfProcess());
    ASSERT_TRUE(plugin->OpenMediaFile(L"movie.tst"));
    bool failed = false;
    InputPlugin* const raw = plugin.get();
    // Destruction comes only once the call has returned; until then the
    // object ends as Dispose ends it.
    DisposeDuringCall([&] { failed = raw->ReadMediaFileImage(0) == nullptr; }, [&] { raw->Dispose(); });
    plugin.reset();
    EXPECT_TRUE(failed);
}

TEST(HungInputLoad, EndsAtTheLoadTimeLimit) {
    const HangAt at(L"initialize");
    PluginHostOptions options = OutOfProcess();
    options.loadTimeoutMilliseconds = 2000;
    const auto started = Clock::now();
    try {
        InputPlugin plugin(HangingInput().c_str(), options);
        ADD_FAILURE() << "a hung set-up loaded";
    } catch (const ApplicationException& e) {
        EXPECT_NE(std::wstring(e.Message()).find(L"hanging_input"), std::wstring::npos);
    }
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2000) + kGrace);
    EXPECT_TRUE(Within(kSlack, [] { return kt::HostProcessIds().empty(); }));
}

TEST(HungInputCall, EndsAtTheCallTimeLimit) {
    const HangAt at(L"read");
    PluginHostOptions options = OutOfProcess();
    options.callTimeoutMilliseconds = 1000;
    InputPlugin plugin(HangingInput().c_str(), options);
    // Calls within the limit are untouched.
    ASSERT_TRUE(plugin.OpenMediaFile(L"movie.tst"));
    const auto started = Clock::now();
    EXPECT_THROW(plugin.ReadMediaFileImage(0), ApplicationException);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1000) + kGrace);
    EXPECT_TRUE(Within(kSlack, [] { return kt::HostProcessIds().empty(); }));
    // And the object stays broken.
    EXPECT_THROW(plugin.ReadMediaFileImage(0), ApplicationException);
}

TEST(HungInputLoad, HoldsUpNoOtherPlugin) {
    const HangAt at(L"initialize");
    PluginHostOptions options = OutOfProcess();
    options.loadTimeoutMilliseconds = 8000;
    std::atomic<bool> ended{false};
    std::thread hung([&] {
        EXPECT_THROW(InputPlugin(HangingInput().c_str(), options), ApplicationException);
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        // Another DLL, through a host of its own, meanwhile.
        const HangAt none(L"");
        InputPlugin other(kt::BesideExe(sizeof(void*) == 8 ? L"bridge_input_plugin.aui2" : L"bridge_input_plugin.aui").c_str(),
                          OutOfProcess());
        EXPECT_FALSE(other.PluginName().empty());
        other.Dispose();
    }
    EXPECT_FALSE(ended.load());
    hung.join();
}

#if defined(_WIN64)
// A log line the plug-in writes while its cancelled call runs on is
// answered as such, and the host is told to quit only after the call's
// answer: the plug-in is released cleanly, within the grace period.
TEST(HungInputCall, ALogLineOfACancelledCallIsNotAnsweredWithTheQuit) {
    const HangAt at(L"slowread");
    std::mutex mutex;
    std::vector<std::wstring> lines;
    SetPluginLogSink([&](const std::wstring&, PluginLogLevel, const std::wstring& message) {
        const std::lock_guard lock(mutex);
        lines.push_back(message);
    });
    {
        InputPlugin plugin(HangingInput().c_str(), OutOfProcess());
        ASSERT_TRUE(plugin.OpenMediaFile(L"movie.tst"));
        std::thread reader([&] { EXPECT_EQ(plugin.ReadMediaFileImage(0), nullptr); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto started = Clock::now();
        plugin.Dispose();
        EXPECT_LT(Clock::now() - started, kGrace);
        reader.join();
    }
    SetPluginLogSink({});
    const std::lock_guard lock(mutex);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"late line", L"released"}));
}
#endif

#if defined(_WIN64)
// In process nothing ends a hung set-up, but it holds up only its own DLL:
// another DLL loads and releases meanwhile. The hung thread stays until the
// test program ends.
TEST(HungInputLoad, InProcessHoldsUpNoOtherDll) {
    PluginHostOptions inProcess;
    inProcess.hosting = PluginHosting::InProcess;
    // Only the hanging plug-in reads it; it stays named while the other loads.
    const HangAt at(L"initialize");
    std::thread([inProcess] { InputPlugin hung(HangingInput().c_str(), inProcess); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::atomic<bool> done{false};
    std::thread other([&] {
        InputPlugin plugin(kt::BesideExe(L"bridge_input_plugin.aui2").c_str(), inProcess);
        EXPECT_FALSE(plugin.PluginName().empty());
        plugin.Dispose();
        done = true;
    });
    const bool ended = Within(std::chrono::milliseconds(5000), [&] { return done.load(); });
    EXPECT_TRUE(ended) << "another DLL's set-up waited for the hung one";
    if (ended) {
        other.join();
    } else {
        other.detach();
    }
}
#endif

// What a plug-in starts goes with its host: at Dispose, and when the host
// crashes.
TEST(HungPluginChild, EndsWhenTheHostIsDisposed) {
    ASSERT_EQ(ChildrenRunning(), 0);
    const HangAt at(L"open", true);
    InputPlugin plugin(HangingInput().c_str(), OutOfProcess());
    std::thread caller([&] { EXPECT_FALSE(plugin.OpenMediaFile(L"movie.tst")); });
    ASSERT_TRUE(Within(std::chrono::milliseconds(5000), [] { return ChildrenRunning() == 1; }));
    plugin.Dispose();
    EXPECT_TRUE(Within(std::chrono::milliseconds(2000), [] { return ChildrenRunning() == 0; }));
    caller.join();
}

TEST(HungPluginChild, EndsWhenTheHostCrashes) {
    ASSERT_EQ(ChildrenRunning(), 0);
    const HangAt at(L"open", true, true);
    InputPlugin plugin(HangingInput().c_str(), OutOfProcess());
    EXPECT_THROW(plugin.OpenMediaFile(L"movie.tst"), ApplicationException);
    // The object still lives: the host's end alone ends the child.
    EXPECT_TRUE(Within(std::chrono::milliseconds(2000), [] { return ChildrenRunning() == 0; }));
    EXPECT_TRUE(kt::HostProcessIds().empty());
}

struct OutputHang {
    const char* name;
    const wchar_t* entry;
    // The hung call; true when it returned its stated failure.
    std::function<bool(OutputPlugin&, IOutputInfo&)> call;
};

class HungOutputCall : public ::testing::TestWithParam<OutputHang> {};

TEST_P(HungOutputCall, EndsAtDisposeFromAnotherThread) {
    const OutputHang& hang = GetParam();
    const HangAt at(hang.entry);
    OutputPlugin plugin(HangingOutput().c_str(), OutOfProcess());
    // A stored configuration, so that loading it reaches the plug-in.
    ASSERT_TRUE(plugin.SavePluginConfig());
    kt::FakeOutputInfo info;
    bool failed = false;
    DisposeDuringCall([&] { failed = hang.call(plugin, info); }, [&] { plugin.Dispose(); });
    EXPECT_TRUE(failed);
    std::filesystem::remove(std::filesystem::path(plugin.PluginConfigFilePath()));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, HungOutputCall,
    ::testing::Values(
#if defined(_WIN64)
        // The summary of the settings is the second generation's.
        OutputHang{"ConfigText", L"configtext",
                   [](OutputPlugin& p, IOutputInfo&) { return !p.ConfigText().has_value(); }},
#endif
        OutputHang{"LoadPluginConfig", L"loadconfig",
                   [](OutputPlugin& p, IOutputInfo&) { return !p.LoadPluginConfig(); }},
        OutputHang{"Execute", L"output", [](OutputPlugin& p, IOutputInfo& info) { return !p.Execute(&info); }}),
    [](const ::testing::TestParamInfo<OutputHang>& info) { return std::string(info.param.name); });

TEST(HungOutputCall, EndsAtDestruction) {
    const HangAt at(L"loadconfig");
    auto plugin = std::make_unique<OutputPlugin>(HangingOutput().c_str(), OutOfProcess());
    ASSERT_TRUE(plugin->SavePluginConfig());
    const std::filesystem::path stored(plugin->PluginConfigFilePath());
    OutputPlugin* const raw = plugin.get();
    bool failed = false;
    // Destruction from another thread, while the call runs: the call keeps
    // what it needs, the host ends.
    DisposeDuringCall([&] { failed = !raw->LoadPluginConfig(); }, [&] { plugin.reset(); });
    EXPECT_TRUE(failed);
    std::filesystem::remove(stored);
}

TEST(HungOutputLoad, EndsAtTheLoadTimeLimit) {
    const HangAt at(L"initialize");
    PluginHostOptions options = OutOfProcess();
    options.loadTimeoutMilliseconds = 2000;
    const auto started = Clock::now();
    EXPECT_THROW(OutputPlugin(HangingOutput().c_str(), options), ApplicationException);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2000) + kGrace);
    EXPECT_TRUE(Within(kSlack, [] { return kt::HostProcessIds().empty(); }));
}

}  // namespace
