// A second-generation input plug-in (.aui2) that hangs in the entry the
// test names (hanging_behaviour.hpp), else reads one small file of gray
// frames and silence whatever the path. Named "slowread", its frame read
// takes a second and writes a log line before it returns; its release
// writes one too.

#include <windows.h>

#include <cstring>

#include "plugin_abi/second_generation_input_abi.hpp"
#include "plugins/hanging_behaviour.hpp"

namespace {

namespace abi2 = kestrom::aviutl::plugins::abi2;
using kestrom::aviutl::plugins::testing::HangIfAt;

constexpr int kWidth = 16;
constexpr int kHeight = 8;
constexpr int kFrames = 10;
constexpr int kSampleRate = 8000;

BITMAPINFOHEADER videoFormat{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
WAVEFORMATEX audioFormat{WAVE_FORMAT_PCM, 1, kSampleRate, kSampleRate * 2, 2, 16, 0};
int file = 0;
abi2::LOG_HANDLE* logger = nullptr;

void Log(const wchar_t* text) {
    if (logger != nullptr) logger->log(logger, text);
}

abi2::INPUT_HANDLE Open(const wchar_t*) {
    HangIfAt(L"open");
    return &file;
}

abi2::PluginBool Close(abi2::INPUT_HANDLE) {
    HangIfAt(L"close");
    return 1;
}

abi2::PluginBool InfoGet(abi2::INPUT_HANDLE, abi2::INPUT_INFO* info) {
    info->flag = abi2::kInputInfoVideo | abi2::kInputInfoAudio;
    info->rate = 30;
    info->scale = 1;
    info->n = kFrames;
    info->format = &videoFormat;
    info->format_size = sizeof videoFormat;
    info->audio_n = kSampleRate;
    info->audio_format = &audioFormat;
    info->audio_format_size = sizeof audioFormat;
    return 1;
}

int ReadVideo(abi2::INPUT_HANDLE, int, void* buffer) {
    HangIfAt(L"read");
    if (kestrom::aviutl::plugins::testing::HangVariable(kestrom::aviutl::plugins::testing::kHangAtVariable) ==
        L"slowread") {
        ::Sleep(1000);
        Log(L"late line");
    }
    std::memset(buffer, 0x80, kWidth * kHeight * 4);
    return kWidth * kHeight * 4;
}

int ReadAudio(abi2::INPUT_HANDLE, int, int length, void* buffer) {
    HangIfAt(L"audio");
    std::memset(buffer, 0, static_cast<std::size_t>(length) * 2);
    return length;
}

abi2::INPUT_PLUGIN_TABLE table{abi2::kInputPluginVideo | abi2::kInputPluginAudio,
                               L"Hanging Input",
                               L"Any file (*.*)\0*.*\0\0",
                               L"Hangs where it is told to",
                               &Open,
                               &Close,
                               &InfoGet,
                               &ReadVideo,
                               &ReadAudio,
                               nullptr,
                               nullptr,
                               nullptr};

}  // namespace

extern "C" {

abi2::INPUT_PLUGIN_TABLE* GetInputPluginTable() { return &table; }

abi2::PluginBool InitializePlugin(std::uint32_t) {
    HangIfAt(L"initialize");
    return 1;
}

void UninitializePlugin() { Log(L"released"); }

void InitializeLogger(abi2::LOG_HANDLE* handle) { logger = handle; }

}  // extern "C"
