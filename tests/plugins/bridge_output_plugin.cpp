// The scripted output plug-in for jobs through host processes (32-bit,
// first generation): what it does is written in the name of the file it
// writes, "bridge-out-<frames format>-<behaviour>.txt" with frames format
// bgr or yuy2 and behaviour none, crashoutput, crashframe, exitoutput or
// hangoutput, or fetchonly (for benchmarks: frames and audio are fetched and
// not looked at). It pulls every frame, its flags and 1,600 samples per frame,
// asks the abort state, progress and preview, and writes a line per frame
// with a checksum of what it got, so that two runs compare as files.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "plugin_abi/output_plugin_abi.hpp"

namespace abi = kestrom::aviutl::plugins::abi;

namespace {

std::uint8_t settings[16] = {'b', 'r', 'i', 'd', 'g', 'e'};

std::uint32_t Checksum(const void* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

void Crash() {
    volatile std::uintptr_t address = 8;
    *reinterpret_cast<volatile int*>(address) = 1;
}

int KESTROM_CDECL Output(abi::OUTPUT_INFO* oi) {
    const std::string path = oi->savePath ? oi->savePath : "";
    const auto has = [&](const char* word) { return path.find(word) != std::string::npos; };
    if (has("crashoutput")) Crash();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 0;
    std::fprintf(out, "%dx%d %d/%d %d frames %d Hz %d ch %d samples\n", oi->imageWidth, oi->imageHeight,
                 oi->frameRateBase, oi->frameRateScale, oi->frameCount, oi->audioSampleRate, oi->audioChannel,
                 oi->audioSampleCount);
    const bool yuy2 = has("yuy2");
    const std::size_t frameBytes =
        yuy2 ? static_cast<std::size_t>((oi->imageWidth + 1) / 2 * 4) * oi->imageHeight : static_cast<std::size_t>(oi->imageFrameSize);
    int result = 1;
    if (has("fetchonly")) {
        for (int f = 0; f < oi->frameCount && !oi->isAbort(); ++f) {
            const void* frame = yuy2 ? oi->getVideoEx(f, 0x32595559) : oi->getVideo(f);
            int readed = 0;
            oi->getAudio(f * 1600, 1600, &readed);
            if (frame == nullptr) result = 0;
        }
        std::fclose(out);
        return result;
    }
    for (int f = 0; f < oi->frameCount; ++f) {
        if (oi->isAbort()) {
            std::fprintf(out, "aborted at %d\n", f);
            result = 0;
            break;
        }
        if (f == 1 && has("exitoutput")) ::ExitProcess(9);
        if (f == 1 && has("hangoutput")) ::Sleep(INFINITE);
        const void* frame = yuy2 ? oi->getVideoEx(f, 0x32595559) : oi->getVideo(f);
        if (f == 2 && has("crashframe")) Crash();
        int readed = -1;
        const void* audio = oi->getAudio(f * 1600, 1600, &readed);
        std::fprintf(out, "frame %d %08x flags %d audio %d %08x progress %d preview %d\n", f,
                     frame ? Checksum(frame, frameBytes) : 0u, oi->getFlag(f), readed,
                     audio && readed > 0 ? Checksum(audio, static_cast<std::size_t>(readed) * oi->audioSampleSize) : 0u,
                     oi->restTimeDisp(f, oi->frameCount), oi->updatePreview());
    }
    std::fclose(out);
    return result;
}

int KESTROM_CDECL Config(HWND, HINSTANCE) { return 1; }
int KESTROM_CDECL ConfigGet(void* data, int size) {
    if (data != nullptr && size >= static_cast<int>(sizeof settings)) std::memcpy(data, settings, sizeof settings);
    return sizeof settings;
}
int KESTROM_CDECL ConfigSet(void* data, int size) {
    if (data == nullptr || size != static_cast<int>(sizeof settings)) return 0;
    std::memcpy(settings, data, sizeof settings);
    return size;
}

abi::OUTPUT_PLUGIN_TABLE table = {3,      "Bridge Output", "Bridge (*.txt)\0*.txt\0\0", "Bridge Output 1", nullptr,
                                  nullptr, Output,         Config,                      ConfigGet,         ConfigSet,
                                  {}};

}  // namespace

extern "C" abi::OUTPUT_PLUGIN_TABLE* KESTROM_STDCALL GetOutputPluginTable() { return &table; }
