// The scripted output plug-in for jobs through host processes, of both
// generations from one source (32-bit .auo, 64-bit .auo2): what it does is
// written in the name of the file it writes,
// "bridge-out-<frames format>-<behaviour>.txt" with frames format bgr,
// yuy2, yc48, pa64 or hf64 (the last two in the second generation), or
// mixed (each frame in the next of those formats), and behaviour none,
// twice (every frame asked for twice; a line says so when the two differ),
// crashoutput, crashframe, exitoutput, hangoutput, freezeoutput (every
// thread of the process stops for good at the second frame) or slowflush
// (three seconds without a callback after the last frame, as an encoder
// flushing its look-ahead), or fetchonly (for benchmarks: frames and audio
// are fetched and not looked at). It pulls
// every frame and 1,600 samples per frame (and in
// the first generation each frame's flags, progress and preview), asks the
// abort state, and writes a line per frame with a checksum of what it got,
// so that two runs compare as files. Its 16 bytes of settings go through the
// configuration entries (first generation) or the project's "settings"
// binary value (second generation), and the summary names them.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "freeze_process.hpp"

#if defined(_WIN64)
#include "plugin_abi/second_generation_output_abi.hpp"
namespace abi = kestrom::aviutl::plugins::abi2;
#else
#include "plugin_abi/output_plugin_abi.hpp"
namespace abi = kestrom::aviutl::plugins::abi;
#endif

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

// One job as both generations see it.
struct Job {
    std::wstring path;
    int width, height, rateBase, rateScale, frames, sampleRate, channels, samples;
    std::size_t bgrFrameBytes;
    // Format: an index into kFormats.
    const void* (*video)(void* record, int frame, int format);
    const void* (*audio)(void* record, int start, int length, int* readed);
    bool (*aborted)(void* record);
    void (*progress)(void* record, int frame);
    // The first generation's extras, in this order: the frame's flags, the
    // progress's and the preview's answers.
    void (*extras)(void* record, int frame, int answers[3]);
    void* record;
};

// The frame formats by name, in the order "mixed" takes them; the
// generation has the first kFormatCount.
const wchar_t* const kFormats[] = {L"-bgr-", L"-yuy2-", L"-yc48-", L"-pa64-", L"-hf64-"};
#if defined(_WIN64)
constexpr int kFormatCount = 5;
#else
constexpr int kFormatCount = 3;
#endif

std::size_t FrameBytes(const Job& job, int format) {
    const auto rows = static_cast<std::size_t>(job.height);
    switch (format) {
        case 1: return static_cast<std::size_t>((job.width + 1) / 2 * 4) * rows;
        case 2: return static_cast<std::size_t>(job.width) * 6 * rows;
        case 3:
        case 4: return static_cast<std::size_t>(job.width) * 8 * rows;
        default: return job.bgrFrameBytes;
    }
}

bool Run(const Job& job) {
    const auto has = [&](const wchar_t* word) { return job.path.find(word) != std::wstring::npos; };
    if (has(L"crashoutput")) Crash();
    FILE* out = _wfopen(job.path.c_str(), L"wb");
    if (out == nullptr) return false;
    std::fprintf(out, "%dx%d %d/%d %d frames %d Hz %d ch %d samples\n", job.width, job.height, job.rateBase,
                 job.rateScale, job.frames, job.sampleRate, job.channels, job.samples);
    int named = 0;
    for (int i = 0; i < kFormatCount; ++i) {
        if (has(kFormats[i])) named = i;
    }
    const bool mixed = has(L"-mixed-");
    const auto formatOf = [&](int frame) { return mixed ? frame % kFormatCount : named; };
    bool result = true;
    if (has(L"fetchonly")) {
        for (int f = 0; f < job.frames && !job.aborted(job.record); ++f) {
            const void* frame = job.video(job.record, f, formatOf(f));
            int readed = 0;
            job.audio(job.record, f * 1600, 1600, &readed);
            if (frame == nullptr) result = false;
        }
        std::fclose(out);
        return result;
    }
    for (int f = 0; f < job.frames; ++f) {
        if (job.aborted(job.record)) {
            std::fprintf(out, "aborted at %d\n", f);
            result = false;
            break;
        }
        if (f == 1 && has(L"exitoutput")) ::ExitProcess(9);
        if (f == 1 && has(L"hangoutput")) ::Sleep(INFINITE);
        if (f == 1 && has(L"freezeoutput")) kestrom::aviutl::plugins::testing::FreezeProcess();
        const int format = formatOf(f);
        const std::size_t frameBytes = FrameBytes(job, format);
        const void* frame = job.video(job.record, f, format);
        if (f == 2 && has(L"crashframe")) Crash();
        const std::uint32_t frameSum = frame ? Checksum(frame, frameBytes) : 0u;
        if (has(L"twice")) {
            const void* again = job.video(job.record, f, format);
            if (!again || Checksum(again, frameBytes) != frameSum) std::fprintf(out, "frame %d differs when asked again\n", f);
        }
        int readed = -1;
        const void* audio = job.audio(job.record, f * 1600, 1600, &readed);
        const std::uint32_t audioSum =
            audio && readed > 0 ? Checksum(audio, static_cast<std::size_t>(readed) * 2 * job.channels) : 0u;
        if (job.extras != nullptr) {
            int answers[3];
            job.extras(job.record, f, answers);
            std::fprintf(out, "frame %d %08x flags %d audio %d %08x progress %d preview %d\n", f, frameSum, answers[0],
                         readed, audioSum, answers[1], answers[2]);
        } else {
            job.progress(job.record, f);
            std::fprintf(out, "frame %d %08x audio %d %08x\n", f, frameSum, readed, audioSum);
        }
    }
    if (has(L"slowflush")) ::Sleep(3000);
    std::fclose(out);
    return result;
}

#if defined(_WIN64)

constexpr std::uint32_t kFourccs[] = {abi::kOutputVideoBgr, 0x32595559, 0x38344359, 0x34364150, 0x34364648};

abi::PluginBool Output(abi::OUTPUT_INFO* oi) {
    Job job{oi->savefile ? oi->savefile : L"", oi->w, oi->h, oi->rate, oi->scale, oi->n, oi->audio_rate, oi->audio_ch,
            oi->audio_n, static_cast<std::size_t>((oi->w * 3 + 3) / 4 * 4) * oi->h, nullptr, nullptr, nullptr, nullptr,
            nullptr, oi};
    job.video = [](void* r, int frame, int format) -> const void* {
        return static_cast<abi::OUTPUT_INFO*>(r)->func_get_video(frame, kFourccs[format]);
    };
    job.audio = [](void* r, int start, int length, int* readed) -> const void* {
        return static_cast<abi::OUTPUT_INFO*>(r)->func_get_audio(start, length, readed, abi::kOutputAudioPcm16);
    };
    job.aborted = [](void* r) { return static_cast<abi::OUTPUT_INFO*>(r)->func_is_abort() != 0; };
    job.progress = [](void* r, int frame) {
        auto* record = static_cast<abi::OUTPUT_INFO*>(r);
        record->func_rest_time_disp(frame, record->n);
    };
    return Run(job);
}

abi::PluginBool Config(HWND, HINSTANCE) { return true; }
const wchar_t* ConfigText() {
    static wchar_t text[64];
    std::swprintf(text, 64, L"Bridge settings %.16hs", reinterpret_cast<const char*>(settings));
    return text;
}
abi::PluginBool LoadProject(abi::PROJECT_FILE* project) {
    return project->get_param_binary("settings", settings, sizeof settings);
}
abi::PluginBool SaveProject(abi::PROJECT_FILE* project) {
    project->set_param_binary("settings", settings, sizeof settings);
    return true;
}

abi::OUTPUT_PLUGIN_TABLE table = {abi::kOutputPluginVideo | abi::kOutputPluginAudio | abi::kOutputPluginProjectConfig,
                                  L"Bridge Output",
                                  L"Bridge (*.txt)\0*.txt\0\0",
                                  L"Bridge Output 1",
                                  Output,
                                  Config,
                                  ConfigText,
                                  LoadProject,
                                  SaveProject};

#else

int KESTROM_CDECL Output(abi::OUTPUT_INFO* oi) {
    wchar_t path[1024] = L"";
    if (oi->savePath != nullptr) ::MultiByteToWideChar(CP_ACP, 0, oi->savePath, -1, path, 1024);
    Job job{path,          oi->imageWidth,        oi->imageHeight,       oi->frameRateBase,
            oi->frameRateScale, oi->frameCount,   oi->audioSampleRate,   oi->audioChannel,
            oi->audioSampleCount, static_cast<std::size_t>(oi->imageFrameSize), nullptr, nullptr, nullptr, nullptr,
            nullptr, oi};
    job.video = [](void* r, int frame, int format) -> const void* {
        auto* record = static_cast<abi::OUTPUT_INFO*>(r);
        constexpr std::uint32_t fourccs[] = {0, 0x32595559, 0x38344359};
        return format == 0 ? record->getVideo(frame) : record->getVideoEx(frame, fourccs[format]);
    };
    job.audio = [](void* r, int start, int length, int* readed) -> const void* {
        return static_cast<abi::OUTPUT_INFO*>(r)->getAudio(start, length, readed);
    };
    job.aborted = [](void* r) { return static_cast<abi::OUTPUT_INFO*>(r)->isAbort() != 0; };
    job.extras = [](void* r, int frame, int answers[3]) {
        auto* record = static_cast<abi::OUTPUT_INFO*>(r);
        answers[0] = record->getFlag(frame);
        answers[1] = record->restTimeDisp(frame, record->frameCount);
        answers[2] = record->updatePreview();
    };
    return Run(job) ? 1 : 0;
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

#endif

}  // namespace

extern "C" {
#if defined(_WIN64)
abi::OUTPUT_PLUGIN_TABLE* GetOutputPluginTable() { return &table; }
#else
abi::OUTPUT_PLUGIN_TABLE* KESTROM_STDCALL GetOutputPluginTable() { return &table; }
#endif
}
