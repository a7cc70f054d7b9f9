// A second-generation input plug-in that is wrong in one way, chosen when it
// is built (FAULTY_INPUT_FAULT), for the checker's tests: it reads files that
// start with "FAULTY" as 10 frames of 32 x 24 BGR at 10 fps with a second of
// 48 kHz stereo PCM, and refuses every other file. Built with fault "none"
// it does nothing wrong.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "plugin_abi/second_generation_input_abi.hpp"

namespace abi2 = kestrom::aviutl::plugins::abi2;

namespace {

#define FAULTY_IS(name) (std::strcmp(FAULTY_INPUT_FAULT, name) == 0)

constexpr int kWidth = 32, kHeight = 24, kFrames = 10, kSamples = 48000;
constexpr int kFrameBytes = kWidth * 3 * kHeight;  // rows of 96 bytes, already whole words

struct File {
    BITMAPINFOHEADER format{};
    WAVEFORMATEX audio{};
};

std::atomic<int> audioReads{0};

DWORD WINAPI Forever(void*) {
    ::Sleep(INFINITE);
    return 0;
}

abi2::INPUT_HANDLE Open(const wchar_t* path) {
    std::ifstream in(path, std::ios::binary);
    char head[6] = {};
    if (!in.read(head, 6) || std::memcmp(head, "FAULTY", 6) != 0) return nullptr;
    if (FAULTY_IS("thread_per_open")) {
        // A worker started for every file and never ended.
        if (HANDLE thread = ::CreateThread(nullptr, 0, Forever, nullptr, 0, nullptr)) ::CloseHandle(thread);
    }
    auto* file = new File;
    file->format.biSize = sizeof(BITMAPINFOHEADER);
    file->format.biWidth = kWidth;
    file->format.biHeight = kHeight;
    file->format.biPlanes = 1;
    file->format.biBitCount = 24;
    file->format.biCompression = BI_RGB;
    // The fault: a frame size of half what a read writes.
    file->format.biSizeImage = FAULTY_IS("small_format") ? kFrameBytes / 2 : kFrameBytes;
    file->audio.wFormatTag = WAVE_FORMAT_PCM;
    file->audio.nChannels = 2;
    file->audio.nSamplesPerSec = 48000;
    file->audio.wBitsPerSample = 16;
    file->audio.nBlockAlign = 4;
    file->audio.nAvgBytesPerSec = 48000 * 4;
    return file;
}

abi2::PluginBool Close(abi2::INPUT_HANDLE handle) {
    delete static_cast<File*>(handle);
    return 1;
}

abi2::PluginBool InfoGet(abi2::INPUT_HANDLE handle, abi2::INPUT_INFO* info) {
    auto* file = static_cast<File*>(handle);
    info->flag = abi2::kInputInfoVideo | abi2::kInputInfoAudio;
    info->rate = 10;
    info->scale = 1;
    info->n = kFrames;
    info->format = &file->format;
    info->format_size = sizeof(BITMAPINFOHEADER);
    info->audio_n = kSamples;
    info->audio_format = &file->audio;
    info->audio_format_size = sizeof(WAVEFORMATEX);
    return 1;
}

int ReadVideo(abi2::INPUT_HANDLE, int frame, void* buffer) {
    if (frame < 0 || frame >= kFrames) return 0;
    if (FAULTY_IS("hang_read") && frame == kFrames - 1) ::Sleep(INFINITE);
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (int i = 0; i < kFrameBytes; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + frame * 31);
    return kFrameBytes;
}

int ReadAudio(abi2::INPUT_HANDLE, int start, int length, void* buffer) {
    if (FAULTY_IS("crash_second_audio") && ++audioReads == 2) {
        *static_cast<volatile int*>(nullptr) = 0;
    }
    if (start < 0 || start >= kSamples || length <= 0) return 0;
    const int count = start + length > kSamples ? kSamples - start : length;
    auto* out = static_cast<std::int16_t*>(buffer);
    for (int i = 0; i < count; ++i) {
        out[2 * i] = static_cast<std::int16_t>(((start + i) % 1000) * 20 - 10000);
        out[2 * i + 1] = static_cast<std::int16_t>(-out[2 * i]);
    }
    return count;
}

abi2::INPUT_PLUGIN_TABLE table = {
    abi2::kInputPluginVideo | abi2::kInputPluginAudio,
    FAULTY_IS("null_name") ? nullptr : L"Faulty test reader",
    L"Faulty test file (*.faulty)\0*.faulty\0\0",
    L"A test reader with one fault: " FAULTY_INPUT_FAULT_W,
    Open,
    Close,
    InfoGet,
    ReadVideo,
    ReadAudio,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" abi2::INPUT_PLUGIN_TABLE* GetInputPluginTable() { return &table; }
