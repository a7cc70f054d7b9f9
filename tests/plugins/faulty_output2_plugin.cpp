// A second-generation output plug-in that pulls every frame and the audio
// of a job and returns true without writing a file, for the checker's tests.

#include <windows.h>

#include "plugin_abi/second_generation_output_abi.hpp"

namespace abi2 = kestrom::aviutl::plugins::abi2;

namespace {

abi2::PluginBool Output(abi2::OUTPUT_INFO* info) {
    for (int frame = 0; frame < info->n; ++frame) {
        if (info->func_is_abort()) return 0;
        info->func_get_video(frame, abi2::kOutputVideoBgr);
        info->func_rest_time_disp(frame + 1, info->n);
    }
    int got = 0;
    for (int start = 0; start < info->audio_n; start += got) {
        if (info->func_get_audio(start, 4800, &got, abi2::kOutputAudioPcm16) == nullptr || got <= 0) break;
    }
    return 1;  // the fault: success, and no file
}

abi2::OUTPUT_PLUGIN_TABLE table = {
    abi2::kOutputPluginVideo | abi2::kOutputPluginAudio,
    L"Faulty test writer",
    L"AVI File (*.avi)\0*.avi\0\0",
    L"A test writer that writes nothing and returns true",
    Output,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" abi2::OUTPUT_PLUGIN_TABLE* GetOutputPluginTable() { return &table; }
