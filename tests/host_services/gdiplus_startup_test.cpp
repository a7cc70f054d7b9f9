// GDI+ is started once per process before the first plug-in loads, input or
// output. Wine answers GDI+ calls without start-up, so the library's start-up
// call is watched through its seam; on Windows the probe's status alone
// would show it.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "platform/gdiplus_startup_call.hpp"
#include "support/beside_exe.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::BesideExe;

struct StartupSeen {
    int calls = 0;
    bool probeLoadedAtStartup = true;
    UINT32 version = 0;
    BOOL suppressBackgroundThread = TRUE;
    Gdiplus::Status status = Gdiplus::GenericError;
};
StartupSeen seen;
platform::GdiplusStartupFunction realStartup;

Gdiplus::Status WINAPI WatchedStartup(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                                      Gdiplus::GdiplusStartupOutput* output) {
    ++seen.calls;
    seen.probeLoadedAtStartup = ::GetModuleHandleW(BesideExe(L"gdiplus_probe_plugin.aui").c_str()) != nullptr ||
                                ::GetModuleHandleW(BesideExe(L"gdiplus_probe_plugin.auo").c_str()) != nullptr;
    seen.version = input->GdiplusVersion;
    seen.suppressBackgroundThread = input->SuppressBackgroundThread;
    seen.status = realStartup(token, input, output);
    return seen.status;
}

int ProbeStatus(HMODULE module) {
    using StatusFunc = int(__cdecl*)();
    const auto status =
        reinterpret_cast<StatusFunc>(reinterpret_cast<void*>(::GetProcAddress(module, "GdiplusProbeStatus")));
    return status != nullptr ? status() : -2;
}

TEST(GdiplusStartup, RunsOnceBeforeTheFirstPluginLoadsAndIsKept) {
    // Before any plug-in of this process has loaded.
    realStartup = platform::ReplaceGdiplusStartupCall(&WatchedStartup);
    {
        InputPlugin input(BesideExe(L"gdiplus_probe_plugin.aui").c_str());
        EXPECT_EQ(seen.calls, 1);
        EXPECT_FALSE(seen.probeLoadedAtStartup) << "GDI+ was started after the plug-in had loaded";
        EXPECT_EQ(seen.version, 1u);
        EXPECT_FALSE(seen.suppressBackgroundThread);  // GDI+ runs its own thread; nobody need pump hooks
        EXPECT_EQ(seen.status, Gdiplus::Ok);
        // The plug-in's first entry found GDI+ working.
        HMODULE module = ::GetModuleHandleW(BesideExe(L"gdiplus_probe_plugin.aui").c_str());
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(ProbeStatus(module), static_cast<int>(Gdiplus::Ok));
    }
    // Output plug-ins load for each operation; GDI+ is not started again,
    // nor shut down between them.
    HMODULE outputModule = ::LoadLibraryW(BesideExe(L"gdiplus_probe_plugin.auo").c_str());
    ASSERT_NE(outputModule, nullptr);
    {
        OutputPlugin output(BesideExe(L"gdiplus_probe_plugin.auo").c_str());
        EXPECT_EQ(output.PluginName(), L"GDI+ probe");
    }
    EXPECT_EQ(ProbeStatus(outputModule), static_cast<int>(Gdiplus::Ok));
    ::FreeLibrary(outputModule);
    EXPECT_EQ(seen.calls, 1);
    // Still running after every plug-in has gone.
    UINT count = 0, size = 0;
    EXPECT_EQ(Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &size), Gdiplus::Ok);
}

}  // namespace
