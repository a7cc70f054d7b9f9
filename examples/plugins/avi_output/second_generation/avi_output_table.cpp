// The AVI output plug-in as a second-generation plug-in (.auo2, 64-bit): its
// table over the same writer as the first-generation one. The host asks for
// frames by format code on every request; the writer asks for what the
// first generation gives it: 24-bit BGR bottom-up (code 0) or YUY2, and
// 16-bit PCM. The settings live in the host's project (flag 8), under the
// key "video", since a second-generation host keeps no bytes of its own for
// a plug-in.

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "avi_output_config.hpp"
#include "avi_output_job.hpp"
#include "config_dialog.hpp"
#include "plugin_abi/second_generation_output_abi.hpp"

namespace {

namespace abi2 = kestrom::aviutl::plugins::abi2;
namespace avi = kestrom::examples::avi_output;

constexpr char kVideoKey[] = "video";
constexpr char kVideoBgr[] = "rgb";
constexpr char kVideoYuy2[] = "yuy2";

// Lives as long as the DLL stays loaded; the project hands it back before
// every dialog and job.
avi::AviOutputConfig g_config = avi::DefaultAviOutputConfig();

// The writer's view of a second-generation job. Every frame of uncompressed
// video stands alone, so each is a key frame.
avi::AviOutputRequest RequestOf(const abi2::OUTPUT_INFO& info) {
    avi::AviOutputRequest request;
    request.typeFlags = info.flag & (abi2::kOutputInfoVideo | abi2::kOutputInfoAudio);
    request.imageWidth = info.w;
    request.imageHeight = info.h;
    request.frameRateBase = info.rate;
    request.frameRateScale = info.scale;
    request.frameCount = info.n;
    request.audioSampleRate = info.audio_rate;
    request.audioChannel = info.audio_ch;
    request.audioSampleCount = info.audio_n;
    // 16-bit PCM; a channel count the writer refuses leaves it 0, refused too.
    request.audioSampleSize = info.audio_ch > 0 && info.audio_ch <= 0xFFFF ? info.audio_ch * 2 : 0;
    if (info.savefile != nullptr) request.savePath = info.savefile;
    if (const auto get = info.func_get_video) {
        request.getVideo = [get](int frame) -> const void* { return get(frame, abi2::kOutputVideoBgr); };
        request.getVideoEx = [get](int frame, std::uint32_t fourcc) -> const void* { return get(frame, fourcc); };
    }
    if (const auto get = info.func_get_audio) {
        request.getAudio = [get](int start, int length, int* readed) -> const void* {
            return get(start, length, readed, abi2::kOutputAudioPcm16);
        };
    }
    // A bool result is defined in its low byte only.
    if (const auto abort = info.func_is_abort) request.isAbort = [abort] { return (abort() & 0xFF) != 0; };
    if (const auto show = info.func_rest_time_disp) request.restTimeDisp = [show](int now, int total) { show(now, total); };
    request.getFlag = [](int) { return 1; };
    return request;
}

// No exception may cross into the host.

abi2::PluginBool Output(abi2::OUTPUT_INFO* info) {
    if (info == nullptr) return 0;
    try {
        return avi::RunAviOutputJob(RequestOf(*info), g_config) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

abi2::PluginBool Config(HWND owner, HINSTANCE dll) {
    try {
        return avi::ShowConfigDialog(owner, dll, g_config) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

const wchar_t* ConfigText() {
    return g_config.video == avi::VideoChoice::Yuy2 ? L"YUY2, 16-bit PCM" : L"24-bit RGB, 16-bit PCM";
}

// An unset key is the default; a value this version does not know is
// refused and the settings stay as they were.
abi2::PluginBool LoadProjectConfig(abi2::PROJECT_FILE* project) {
    if (project == nullptr || project->get_param_string == nullptr) return 0;
    const char* value = project->get_param_string(kVideoKey);
    avi::AviOutputConfig config = avi::DefaultAviOutputConfig();
    if (value != nullptr) {
        if (std::strcmp(value, kVideoYuy2) == 0) {
            config.video = avi::VideoChoice::Yuy2;
        } else if (std::strcmp(value, kVideoBgr) != 0) {
            return 0;
        }
    }
    g_config = config;
    return 1;
}

abi2::PluginBool SaveProjectConfig(abi2::PROJECT_FILE* project) {
    if (project == nullptr || project->set_param_string == nullptr) return 0;
    project->set_param_string(kVideoKey, g_config.video == avi::VideoChoice::Yuy2 ? kVideoYuy2 : kVideoBgr);
    return 1;
}

abi2::OUTPUT_PLUGIN_TABLE g_table = {
    abi2::kOutputPluginVideo | abi2::kOutputPluginAudio | abi2::kOutputPluginProjectConfig,
    L"AVI File Writer",
    L"AVI File (*.avi)\0*.avi\0",
    L"AVI File Writer 1.0: uncompressed AVI (24-bit RGB or YUY2 video, PCM audio), 64-bit",
    &Output,
    &Config,
    &ConfigText,
    &LoadProjectConfig,
    &SaveProjectConfig,
};

}  // namespace

extern "C" abi2::OUTPUT_PLUGIN_TABLE* GetOutputPluginTable() { return &g_table; }
