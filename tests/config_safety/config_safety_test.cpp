// A process killed while it writes an output plug-in's configuration file
// leaves the old file or the new one, whole, never a torn one. A helper
// process saves the configuration in a loop, alternating between two
// versions of different sizes and contents; the test kills it with
// TerminateProcess at a random moment, 100 times, and after each kill the
// file must be exactly one of the two versions.

#include "kestrom/aviutl/plugins/output_plugin.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "robust_support/hostile_output_dll.hpp"
#include "support/beside_exe.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
using Bytes = std::vector<std::uint8_t>;

// The two versions the hostile plug-in hands out in turn, as its DllMain
// sets them up.
Bytes Version(int version) {
    const std::int64_t size = version == 0 ? 300000 : 170001;
    Bytes bytes(static_cast<std::size_t>(size));
    for (std::int64_t i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = HostileConfigByte(version, i);
    return bytes;
}

Bytes ReadAll(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : _handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (_handle != nullptr) ::CloseHandle(_handle);
    }
    HANDLE get() const { return _handle; }

private:
    HANDLE _handle;
};

// Files the writer's temporary-then-rename saves left beside the
// configuration file when a kill came between the two.
std::vector<std::filesystem::path> LeftOvers(const std::wstring& configPath) {
    std::vector<std::filesystem::path> found;
    const std::filesystem::path config(configPath);
    const std::wstring prefix = config.filename().wstring() + L".";
    for (const auto& entry : std::filesystem::directory_iterator(config.parent_path())) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    return found;
}

TEST(ConfigSafety, AKilledWriterLeavesTheOldOrTheNewFileWhole) {
    const std::wstring pluginPath = HostileOutputDll::CopyUnderOwnName(L"config_safety");
    const std::wstring configPath = OutputPlugin(pluginPath.c_str()).PluginConfigFilePath();
    const Bytes versions[2] = {Version(0), Version(1)};
    const std::wstring writer = BesideExe(L"config_writer_helper.exe");
    const std::wstring eventName = L"kestrom-config-safety-" + std::to_wstring(::GetCurrentProcessId());
    std::mt19937 random(1222);

    int seen[2] = {0, 0};
    int killsMidWrite = 0;
    const int tries = 100;
    for (int attempt = 0; attempt < tries && !HasFailure(); ++attempt) {
        SCOPED_TRACE(::testing::Message() << "attempt " << attempt);
        Handle ready(::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
        ASSERT_NE(ready.get(), nullptr);
        std::wstring commandLine = L"\"" + writer + L"\" \"" + pluginPath + L"\" " + eventName;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(::CreateProcessW(writer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     &startup, &process));
        Handle processHandle(process.hProcess);
        Handle threadHandle(process.hThread);
        // The first save is done; from here on every moment may be inside
        // a write.
        const HANDLE waitFor[2] = {ready.get(), processHandle.get()};
        ASSERT_EQ(::WaitForMultipleObjects(2, waitFor, FALSE, 60000), WAIT_OBJECT_0) << "the writer did not start";
        ::Sleep(random() % 250);  // a save, flushed to the disk, takes tens of milliseconds
        ASSERT_TRUE(::TerminateProcess(processHandle.get(), 9));
        ASSERT_EQ(::WaitForSingleObject(processHandle.get(), 60000), WAIT_OBJECT_0);
        DWORD exitCode = 0;
        ::GetExitCodeProcess(processHandle.get(), &exitCode);
        ASSERT_EQ(exitCode, 9u) << "the writer ended on its own";

        const Bytes file = ReadAll(configPath);
        const int which = file == versions[0] ? 0 : file == versions[1] ? 1 : -1;
        ASSERT_NE(which, -1) << "a torn file of " << file.size() << " bytes";
        ++seen[which];
        const auto leftOvers = LeftOvers(configPath);
        if (!leftOvers.empty()) ++killsMidWrite;
        for (const auto& path : leftOvers) std::filesystem::remove(path);
    }
    std::printf("%d kills: the file held the first version %d times and the second %d times, never anything else; "
                "%d kills came in the middle of a write (a temporary file was left beside it)\n",
                tries, seen[0], seen[1], killsMidWrite);
    // Both versions were written, so the kills fell at different moments.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    ::DeleteFileW(configPath.c_str());
    ::DeleteFileW(pluginPath.c_str());
}

}  // namespace
