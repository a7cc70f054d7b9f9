// The scripted input plug-in (bridge_input_pattern.hpp): the first
// generation's table in 32-bit builds, the second generation's in 64-bit
// ones, from one source, so that each build's host process has one.

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "plugins/bridge_input_pattern.hpp"
#include "plugins/freeze_process.hpp"

#if defined(_WIN64)
#include "plugin_abi/second_generation_input_abi.hpp"
namespace abi = kestrom::aviutl::plugins::abi2;
#else
#include "plugin_abi/input_plugin_abi.hpp"
namespace abi = kestrom::aviutl::plugins::abi;
#endif

using namespace kestrom::aviutl::plugins::testing;

namespace {

// What an input handle points to. OpenNamed allocates it and Close frees it. InfoGet hands the
// host pointers to format and audio inside it, so those pointers hold only until Close.
struct OpenFile {
    BridgeFile file;
    BITMAPINFOHEADER format;
    WAVEFORMATEX audio;
    // The last frame made, handed over again by a copy as a reader serving
    // decoded frames from memory would (benchmarks read one frame often).
    int cachedFrame = -1;
    // Owned buffer of BridgeFrameBytes(file) bytes, holding the frame that cachedFrame names.
    std::uint8_t* cache = nullptr;
    // Limits the Slow delay to the first frame read of each open file.
    bool slowReadDone = false;
};

void Crash() {
    // An access violation the compiler cannot see through.
    volatile std::uintptr_t address = 8;
    *reinterpret_cast<volatile int*>(address) = 1;
}

// Acts only if the file's scripted behaviour equals `when`, so each reader lists the behaviours
// that apply at its point and at most one of them fires.
void Behave(OpenFile& open, BridgeBehaviour when) {
    if (open.file.behaviour != when) return;
    switch (when) {
        case BridgeBehaviour::CrashRead:
        case BridgeBehaviour::CrashAudio: Crash(); break;
        case BridgeBehaviour::HangRead: ::Sleep(INFINITE); break;
        case BridgeBehaviour::ExitRead: ::ExitProcess(kBridgeExitStatus); break;
        case BridgeBehaviour::FreezeRead: FreezeProcess(); break;
        case BridgeBehaviour::Slow:
            if (!open.slowReadDone) ::Sleep(kBridgeSlowMilliseconds);
            open.slowReadDone = true;
            break;
        default: break;
    }
}

// Shared by both generations' Open. A null name or one that ParseBridgeFile rejects gives nullptr.
// The scripted crash and delay come before anything is allocated.
OpenFile* OpenNamed(const char* name) {
    BridgeFile file;
    if (name == nullptr || !ParseBridgeFile(name, file)) return nullptr;
    if (file.behaviour == BridgeBehaviour::CrashOpen) Crash();
    if (file.behaviour == BridgeBehaviour::Slow) ::Sleep(kBridgeSlowMilliseconds);
    // The empty braces zero the header fields that are not set below, such as cbSize and the
    // palette counts.
    auto* open = new OpenFile{};
    open->file = file;
    BITMAPINFOHEADER& f = open->format;
    f.biSize = sizeof f;
    f.biWidth = file.width;
    f.biHeight = file.height;
    f.biPlanes = 1;
    f.biBitCount = static_cast<WORD>(BridgeBitCount(file.format));
    // YUY2 needs its own compression code. The other formats are announced as BI_RGB and told
    // apart by the bit count.
    f.biCompression = file.format == BridgeFormat::Yuy2 ? 0x32595559 : BI_RGB;
    f.biSizeImage = static_cast<DWORD>(BridgeFrameBytes(file));
    WAVEFORMATEX& a = open->audio;
    a.wFormatTag = WAVE_FORMAT_PCM;
    a.nChannels = 2;
    a.nSamplesPerSec = 48000;
    a.wBitsPerSample = 16;
    // Two channels of 16 bits make 2 * 16 / 8 = 4 bytes per sample pair, hence 48000 * 4 = 192000
    // bytes per second. ReadSamples writes this same layout, so the two must change together.
    a.nBlockAlign = 4;
    a.nAvgBytesPerSec = 48000 * 4;
    open->cache = new std::uint8_t[BridgeFrameBytes(file)];
    return open;
}

// Plays the scripted behaviour first, then copies the frame out of the cache and returns the byte
// count. The buffer must hold BridgeFrameBytes bytes, as its size is not passed in.
int ReadFrame(OpenFile& open, int frame, void* buffer) {
    Behave(open, BridgeBehaviour::CrashRead);
    Behave(open, BridgeBehaviour::HangRead);
    Behave(open, BridgeBehaviour::ExitRead);
    Behave(open, BridgeBehaviour::FreezeRead);
    Behave(open, BridgeBehaviour::Slow);
    const std::size_t bytes = BridgeFrameBytes(open.file);
    // cachedFrame starts at -1, so a first request for frame 0 still fills the cache. Asking for
    // frame 5 twice generates its bytes once; the second request costs only the memcpy.
    if (open.cachedFrame != frame) {
        for (std::size_t i = 0; i < bytes; ++i) open.cache[i] = BridgeFrameByte(frame, i);
        open.cachedFrame = frame;
    }
    std::memcpy(buffer, open.cache, bytes);
    return static_cast<int>(bytes);
}

// Counts start and length in sample pairs, not bytes, and returns the pairs written. The buffer
// needs 4 bytes for each.
int ReadSamples(OpenFile& open, int start, int length, void* buffer) {
    Behave(open, BridgeBehaviour::CrashAudio);
    // Widened to 64 bits before multiplying, so a long file does not overflow int.
    const std::int64_t total = std::int64_t{open.file.frames} * kBridgeSamplesPerFrame;
    if (start >= total) return 0;
    // Cuts a request that runs past the end: with 1000 pairs in total, start 990 and length 16
    // give 10. The subtraction cannot go negative because start >= total has already returned 0.
    if (length > total - start) length = static_cast<int>(total - start);
    auto* out = static_cast<std::int16_t*>(buffer);
    for (int i = 0; i < length; ++i) {
        // Channels are interleaved: pair i fills elements 2i and 2i + 1.
        out[2 * i] = BridgeSample(start + i, 0);
        out[2 * i + 1] = BridgeSample(start + i, 1);
    }
    return length;
}

#if defined(_WIN64)

abi::INPUT_HANDLE Open(const wchar_t* file) {
    char narrow[1024] = {};
    // The length -1 converts the terminator too, so narrow ends up as a complete string. A name
    // that needs more than 1024 bytes makes the call return 0, and the open fails instead of using
    // a cut name.
    if (file == nullptr || ::WideCharToMultiByte(CP_UTF8, 0, file, -1, narrow, sizeof narrow, nullptr, nullptr) == 0)
        return nullptr;
    return OpenNamed(narrow);
}
// The cache goes first, because its pointer lives in the object deleted next. The handle must come
// from Open and is dead afterwards.
abi::PluginBool Close(abi::INPUT_HANDLE handle) {
    auto* open = static_cast<OpenFile*>(handle);
    delete[] open->cache;
    delete open;
    return true;
}
abi::PluginBool InfoGet(abi::INPUT_HANDLE handle, abi::INPUT_INFO* info) {
    auto* open = static_cast<OpenFile*>(handle);
    info->flag = abi::kInputInfoVideo | abi::kInputInfoAudio;
    info->rate = 30;
    info->scale = 1;
    info->n = open->file.frames;
    // Points into the OpenFile instead of copying, as does audio_format below.
    info->format = &open->format;
    info->format_size = sizeof open->format;
    info->audio_n = open->file.frames * kBridgeSamplesPerFrame;
    info->audio_format = &open->audio;
    info->audio_format_size = sizeof open->audio;
    return true;
}
int ReadVideo(abi::INPUT_HANDLE handle, int frame, void* buffer) {
    return ReadFrame(*static_cast<OpenFile*>(handle), frame, buffer);
}
int ReadAudio(abi::INPUT_HANDLE handle, int start, int length, void* buffer) {
    return ReadSamples(*static_cast<OpenFile*>(handle), start, length, buffer);
}

// The filter holds a description and a pattern, each ended by a null, with an empty string closing
// the list.
abi::INPUT_PLUGIN_TABLE table = {
    abi::kInputPluginVideo | abi::kInputPluginAudio, L"Bridge Input", L"Bridge (*.tst)\0*.tst\0\0", L"Bridge Input 1",
    Open, Close, InfoGet, ReadVideo, ReadAudio, nullptr, nullptr, nullptr};

#else

abi::INPUT_HANDLE KESTROM_CDECL Open(const char* file) { return OpenNamed(file); }
int KESTROM_CDECL Close(abi::INPUT_HANDLE handle) {
    auto* open = static_cast<OpenFile*>(handle);
    delete[] open->cache;
    delete open;
    return 1;
}
int KESTROM_CDECL InfoGet(abi::INPUT_HANDLE handle, abi::INPUT_INFO* info) {
    auto* open = static_cast<OpenFile*>(handle);
    info->typeFlags = 3;
    info->frameRateBase = 30;
    info->frameRateScale = 1;
    info->frameCount = open->file.frames;
    info->imageFormat = &open->format;
    info->imageFormatSize = sizeof open->format;
    info->audioSampleCount = open->file.frames * kBridgeSamplesPerFrame;
    info->audioFormat = &open->audio;
    // Repeats the compression from the image format, so it is 0 (BI_RGB) for all but YUY2.
    info->codecHandler = open->format.biCompression;
    return 1;
}
int KESTROM_CDECL ReadVideo(abi::INPUT_HANDLE handle, int frame, void* buffer) {
    return ReadFrame(*static_cast<OpenFile*>(handle), frame, buffer);
}
int KESTROM_CDECL ReadAudio(abi::INPUT_HANDLE handle, int start, int length, void* buffer) {
    return ReadSamples(*static_cast<OpenFile*>(handle), start, length, buffer);
}

abi::INPUT_PLUGIN_TABLE table = {3,       "Bridge Input", "Bridge (*.tst)\0*.tst\0\0", "Bridge Input 1", nullptr, nullptr,
                                 Open,    Close,          InfoGet,                     ReadVideo,        ReadAudio, nullptr,
                                 nullptr, {}};

#endif

}  // namespace

extern "C" {
#if defined(_WIN64)
abi::INPUT_PLUGIN_TABLE* GetInputPluginTable() { return &table; }
#else
abi::INPUT_PLUGIN_TABLE* KESTROM_STDCALL GetInputPluginTable() { return &table; }
#endif
}
