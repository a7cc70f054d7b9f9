#pragma once

// Where the tests through host processes find their plug-ins and hosts: the
// scripted input plug-in of this build beside the test, and the one of the
// other bitness in the other build's bin folder (KESTROM_OTHER_BITNESS_BIN,
// a Unix path under Wine), with that build's host program beside it.

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/types.hpp"
#include "plugins/bridge_input_pattern.hpp"
#include "support/beside_exe.hpp"

namespace kestrom::aviutl::plugins::testing {

inline constexpr bool kIs64BitBuild = sizeof(void*) == 8;

inline const wchar_t* OwnBridgePluginName() { return kIs64BitBuild ? L"bridge_input_plugin.aui2" : L"bridge_input_plugin.aui"; }
inline const wchar_t* OtherBridgePluginName() { return kIs64BitBuild ? L"bridge_input_plugin.aui" : L"bridge_input_plugin.aui2"; }

// The other build's bin folder with a trailing backslash; empty when that
// build or its host program is missing.
inline std::wstring OtherBitnessBin() {
    const char* value = std::getenv("KESTROM_OTHER_BITNESS_BIN");
    if (value == nullptr || *value == '\0') return {};
    std::wstring folder;
    if (value[0] == '/') folder = L"Z:";
    for (const char* c = value; *c; ++c) folder += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    if (folder.back() != L'\\') folder += L'\\';
    const std::wstring host = folder + (kIs64BitBuild ? L"kestrom-aviutl-host32.exe" : L"kestrom-aviutl-host64.exe");
    if (::GetFileAttributesW(host.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    if (::GetFileAttributesW((folder + OtherBridgePluginName()).c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    return folder;
}

// Options that start the fake host (a program under the host program's
// name in a folder of its own) and give up on it after a second.
inline PluginHostOptions FakeHost() {
    PluginHostOptions options;
    options.hosting = PluginHosting::OutOfProcess;
    options.hostFolder = BesideExe(L"fake_host");
    options.answerTimeoutMilliseconds = 1000;
    return options;
}

// A file name the scripted plug-in understands.
inline std::wstring BridgeFileName(const char* format, int width, int height, int frames, const char* behaviour) {
    char name[128];
    std::snprintf(name, sizeof name, "bridge-%s-%dx%d-%d-%s.tst", format, width, height, frames, behaviour);
    return BesideExe(std::wstring(name, name + std::strlen(name)));
}

// The stored frame as the plug-in hands it over.
inline std::vector<std::uint8_t> BridgeSourceFrame(const BridgeFile& file, int frame) {
    std::vector<std::uint8_t> bytes(BridgeFrameBytes(file));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = BridgeFrameByte(frame, i);
    return bytes;
}

// The 48,000 Hz 16-bit stereo the plug-in delivers (and the library passes
// through unchanged): `length` samples from `start`, silence past the end.
inline std::vector<std::uint8_t> BridgeAudio(const BridgeFile& file, int start, int length) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length) * 4);
    const std::int64_t total = std::int64_t{file.frames} * kBridgeSamplesPerFrame;
    auto* samples = reinterpret_cast<std::int16_t*>(bytes.data());
    for (int i = 0; i < length && start + i < total; ++i) {
        samples[2 * i] = BridgeSample(start + i, 0);
        samples[2 * i + 1] = BridgeSample(start + i, 1);
    }
    return bytes;
}

}  // namespace kestrom::aviutl::plugins::testing
