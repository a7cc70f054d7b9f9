// A first-generation input plug-in (.aui, 32-bit) that hangs in the entry
// the test names (hanging_behaviour.hpp), else reads one small file of gray
// frames and silence whatever the path.

#include <windows.h>

#include <cstring>

#include "plugin_abi/input_plugin_abi.hpp"
#include "plugins/hanging_behaviour.hpp"

namespace {

namespace abi = kestrom::aviutl::plugins::abi;
using kestrom::aviutl::plugins::testing::HangIfAt;

constexpr int kWidth = 16;
constexpr int kHeight = 8;
constexpr int kFrames = 10;
constexpr int kSampleRate = 8000;

BITMAPINFOHEADER videoFormat{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
WAVEFORMATEX audioFormat{WAVE_FORMAT_PCM, 1, kSampleRate, kSampleRate * 2, 2, 16, 0};
int file = 0;

int KESTROM_CDECL Init() {
    HangIfAt(L"initialize");
    return 1;
}

int KESTROM_CDECL Exit() { return 1; }

abi::INPUT_HANDLE KESTROM_CDECL Open(const char*) {
    HangIfAt(L"open");
    return &file;
}

int KESTROM_CDECL Close(abi::INPUT_HANDLE) {
    HangIfAt(L"close");
    return 1;
}

int KESTROM_CDECL InfoGet(abi::INPUT_HANDLE, abi::INPUT_INFO* info) {
    info->typeFlags = abi::kInputTypeVideo | abi::kInputTypeAudio;
    info->frameRateBase = 30;
    info->frameRateScale = 1;
    info->frameCount = kFrames;
    info->imageFormat = &videoFormat;
    info->imageFormatSize = sizeof videoFormat;
    info->audioSampleCount = kSampleRate;
    info->audioFormat = &audioFormat;
    return 1;
}

int KESTROM_CDECL ReadVideo(abi::INPUT_HANDLE, int, void* buffer) {
    HangIfAt(L"read");
    std::memset(buffer, 0x80, kWidth * kHeight * 4);
    return kWidth * kHeight * 4;
}

int KESTROM_CDECL ReadAudio(abi::INPUT_HANDLE, int, int length, void* buffer) {
    HangIfAt(L"audio");
    std::memset(buffer, 0, static_cast<std::size_t>(length) * 2);
    return length;
}

abi::INPUT_PLUGIN_TABLE table{abi::kInputTypeVideo | abi::kInputTypeAudio,
                              "Hanging Input",
                              "Any file (*.*)\0*.*\0\0",
                              "Hangs where it is told to",
                              &Init,
                              &Exit,
                              &Open,
                              &Close,
                              &InfoGet,
                              &ReadVideo,
                              &ReadAudio,
                              nullptr,
                              nullptr,
                              {}};

}  // namespace

extern "C" abi::INPUT_PLUGIN_TABLE* KESTROM_STDCALL GetInputPluginTable() { return &table; }
