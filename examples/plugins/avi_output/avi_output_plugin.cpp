// The AVI output plug-in's entry points: its table, the job entry and the
// configuration entries. Exceptions never leave these functions: the host
// calls them from C frames that cannot be unwound.

#include <windows.h>

#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "avi_output_config.hpp"
#include "avi_output_job.hpp"
#include "config_dialog.hpp"
#include "plugin_abi/output_plugin_abi.hpp"

namespace {

namespace abi = kestrom::aviutl::plugins::abi;
namespace avi = kestrom::examples::avi_output;

// The host unloads the plug-in after every use and hands the stored bytes
// back after each load, so this lives only as long as one load.
avi::AviOutputConfig g_config = avi::DefaultAviOutputConfig();

// The host hands the path over in the ANSI code page.
std::wstring WidePath(const char* ansiPath) {
    if (ansiPath == nullptr || *ansiPath == '\0') return {};
    const int length = ::MultiByteToWideChar(CP_ACP, 0, ansiPath, -1, nullptr, 0);
    if (length <= 1) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansiPath, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// The writer's view of a first-generation job: the record's values and its
// callbacks, each left empty where the host gave none.
avi::AviOutputRequest RequestOf(const abi::OUTPUT_INFO& info) {
    avi::AviOutputRequest request;
    request.typeFlags = info.typeFlags;
    request.imageWidth = info.imageWidth;
    request.imageHeight = info.imageHeight;
    request.frameRateBase = info.frameRateBase;
    request.frameRateScale = info.frameRateScale;
    request.frameCount = info.frameCount;
    request.audioSampleRate = info.audioSampleRate;
    request.audioChannel = info.audioChannel;
    request.audioSampleCount = info.audioSampleCount;
    request.audioSampleSize = info.audioSampleSize;
    request.savePath = WidePath(info.savePath);
    if (const auto get = info.getVideo) request.getVideo = [get](int frame) -> const void* { return get(frame); };
    if (const auto get = info.getVideoEx) {
        request.getVideoEx = [get](int frame, std::uint32_t fourcc) -> const void* { return get(frame, fourcc); };
    }
    if (const auto get = info.getAudio) {
        request.getAudio = [get](int start, int length, int* readed) -> const void* {
            return get(start, length, readed);
        };
    }
    if (const auto abort = info.isAbort) request.isAbort = [abort] { return abort() != 0; };
    if (const auto show = info.restTimeDisp) request.restTimeDisp = [show](int now, int total) { show(now, total); };
    if (const auto flag = info.getFlag) request.getFlag = [flag](int frame) { return flag(frame); };
    return request;
}

int KESTROM_CDECL OutputEntry(abi::OUTPUT_INFO* info) {
    if (info == nullptr) return 0;
    try {
        return avi::RunAviOutputJob(RequestOf(*info), g_config) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int KESTROM_CDECL ConfigEntry(HWND parent, HINSTANCE module) {
    try {
        return avi::ShowConfigDialog(parent, module, g_config) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// (null, any size) asks for the size; otherwise the buffer must hold a whole
// record, and nothing is written into a smaller one.
int KESTROM_CDECL ConfigGetEntry(void* data, int size) {
    constexpr int kSize = static_cast<int>(sizeof(avi::AviOutputConfig));
    if (data == nullptr) return kSize;
    if (size < kSize) return 0;
    std::memcpy(data, &g_config, sizeof g_config);
    return kSize;
}

int KESTROM_CDECL ConfigSetEntry(void* data, int size) {
    if (data == nullptr || size <= 0) return 0;
    const std::optional<avi::AviOutputConfig> config =
        avi::DecodeAviOutputConfig({static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)});
    if (!config) return 0;
    g_config = *config;
    return size;
}

abi::OUTPUT_PLUGIN_TABLE g_table = {
    abi::kOutputTypeVideo | abi::kOutputTypeAudio,
    "AVI File Writer",
    "AVI File (*.avi)\0*.avi\0",
    "AVI File Writer 1.0: uncompressed AVI 1.0 (24-bit RGB or YUY2 video, PCM audio)",
    nullptr,  // initFunc
    nullptr,  // exitFunc
    &OutputEntry,
    &ConfigEntry,
    &ConfigGetEntry,
    &ConfigSetEntry,
    {},
};

}  // namespace

extern "C" abi::OUTPUT_PLUGIN_TABLE* KESTROM_STDCALL GetOutputPluginTable() { return &g_table; }
