// A steerable second-generation input plug-in: the test decides through its
// control record what the set-up exports answer, which table entries exist
// and what they return, and reads back the calls in order.

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "plugin_abi/second_generation_input_abi.hpp"
#include "plugins/second_generation_input_control.hpp"
#include "plugins/shared_control.hpp"

namespace abi2 = kestrom::aviutl::plugins::abi2;
using kestrom::aviutl::plugins::testing::TestInput2Control;

namespace {

// These three globals must stay in this order. They are initialised from top to bottom, so the
// search for a mapping has finished before Of() chooses between the mapped record and ownControl.
// Everything below goes through the reference and need not know which one was chosen.
kestrom::aviutl::plugins::testing::SharedControl<TestInput2Control> shared;
TestInput2Control ownControl;
TestInput2Control& control = shared.Of(ownControl);
abi2::INPUT_PLUGIN_TABLE table;
abi2::INPUT_PLUGIN_TABLE* shortTable;  // 80 bytes before a page without access
abi2::LOG_HANDLE* logger;
// Lives in the module, not in the record, so a reset does not restart it and handle numbers keep
// rising.
int openCount;
std::mutex logLock;
std::atomic<int> inside;

// The formats handed over by the last func_info_get.
std::uint8_t handedImageFormat[256];
// InfoGet hands out these copies rather than the record's own arrays, so spoiling them leaves the
// test's settings intact for the next call.
std::uint8_t handedAudioFormat[64];
bool formatsHanded;

void Log(const char* format, ...) {
    char line[1200];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length <= 0) return;
    std::lock_guard guard(logLock);
    // The 2 keeps space for the newline and the NUL. With logLength at 16380, room is 2: two
    // characters fit, the newline goes to 16382 and the NUL to 16383. After that room is negative
    // and further lines are dropped.
    const int room = static_cast<int>(sizeof control.log) - control.logLength - 2;
    const int used = std::min(length, room);
    if (used <= 0) return;
    std::memcpy(control.log + control.logLength, line, used);
    control.logLength += used;
    control.log[control.logLength++] = '\n';
    control.log[control.logLength] = '\0';
}

std::string Utf8(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    char out[1024];
    // The length -1 makes the conversion include the terminator, so out can be read as a C string.
    // A text that does not fit in out yields 0 and is reported as unconvertible.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
    return length > 0 ? std::string(out) : std::string("(unconvertible)");
}

// Every table entry runs inside one: overlapping calls are counted, and the
// formats of the last info call are spoilt when asked to.
class Entry {
public:
    Entry() {
        // Counting comes before the delay below, so a longer callDelayMs widens the window in
        // which a second call is noticed. Three calls inside at once give overlaps 2 and maxInside
        // 3.
        const int now = ++inside;
        if (now > 1) ++reinterpret_cast<std::atomic<int>&>(control.overlaps);
        int seen = control.maxInside;
        // A failed exchange reloads seen, so the loop ends once the stored maximum is at least
        // now, whichever thread stored it.
        while (now > seen && !reinterpret_cast<std::atomic<int>&>(control.maxInside).compare_exchange_weak(seen, now)) {
        }
        // Runs before the body of the entry, so a second InfoGet spoils the old formats first and
        // then fills them afresh. Clearing the flag limits this to once per hand-over.
        if (control.scribbleFormatsLater && formatsHanded) {
            std::memset(handedImageFormat, 0xCD, sizeof handedImageFormat);
            std::memset(handedAudioFormat, 0xCD, sizeof handedAudioFormat);
            formatsHanded = false;
        }
        if (control.callDelayMs > 0) ::Sleep(static_cast<DWORD>(control.callDelayMs));
    }
    // A copy would lower inside a second time when destroyed.
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() { --inside; }
};

abi2::INPUT_HANDLE Open(const wchar_t* file) {
    Entry entry;
    Log("open %s", Utf8(file).c_str());
    if (file != nullptr) {
        // The last element is never written here; it keeps the zero from the reset, so a cut path
        // is still terminated.
        std::wcsncpy(control.openedPath, file, std::size(control.openedPath) - 1);
    }
    // S_FALSE: the thread had COM already (the call is balanced either way).
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Both codes mean that COM was already initialised on this thread, the second one in another
    // threading mode. S_OK would mean that this call was the first.
    control.comReadyAtOpen = com == S_FALSE || com == RPC_E_CHANGED_MODE;
    // RPC_E_CHANGED_MODE is a failure code and took no reference, so it must not be balanced.
    if (SUCCEEDED(com)) ::CoUninitialize();
    // Tested only after the path and the COM state are recorded, so a refused open can still be
    // examined.
    if (control.openFails) return nullptr;
    // The selection is kept in the record, not per handle, so a new open also clears what an
    // earlier handle had chosen.
    control.selectedVideoTrack = control.selectedAudioTrack = -1;
    // The first handle is 0x1001, which HandleNumber turns back into 1 for the log. The handle
    // owns nothing, so Close has nothing to free.
    return reinterpret_cast<abi2::INPUT_HANDLE>(static_cast<std::uintptr_t>(0x1000 + ++openCount));
}

int HandleNumber(abi2::INPUT_HANDLE handle) {
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(handle) - 0x1000);
}

abi2::PluginBool Close(abi2::INPUT_HANDLE handle) {
    Entry entry;
    Log("close %d", HandleNumber(handle));
    return control.closeResult;
}

bool AllZero(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

abi2::PluginBool InfoGet(abi2::INPUT_HANDLE, abi2::INPUT_INFO* info) {
    Entry entry;
    // Must look at the structure before anything is written to it, since the log tells whether the
    // caller cleared it.
    Log(AllZero(info, sizeof *info) ? "info zeroed" : "info dirty");
    if (!control.infoGetResult) return false;
    // A type without tracks needs no selection: with one video track and no audio tracks, choosing
    // the video track is enough.
    const bool tracksChosen =
        !control.infoNeedsTrackSelection ||
        ((control.videoTracks == 0 || control.selectedVideoTrack >= 0) &&
         (control.audioTracks == 0 || control.selectedAudioTrack >= 0));
    info->flag = control.infoFlag;
    info->rate = control.rate;
    info->scale = control.scale;
    info->n = control.n;
    info->audio_n = control.audioN;
    if (!tracksChosen) return true;  // what a real reader answers: no formats
    if (control.provideImageFormat) {
        // Copies the whole array whatever imageFormatSize says; the size reported to the caller is
        // set independently.
        std::memcpy(handedImageFormat, control.imageFormat, sizeof handedImageFormat);
        info->format = reinterpret_cast<BITMAPINFOHEADER*>(handedImageFormat);
        info->format_size = control.imageFormatSize;
    }
    if (control.provideAudioFormat) {
        std::memcpy(handedAudioFormat, control.audioFormat, sizeof handedAudioFormat);
        info->audio_format = reinterpret_cast<WAVEFORMATEX*>(handedAudioFormat);
        info->audio_format_size = control.audioFormatSize;
    }
    formatsHanded = true;
    return true;
}

int ReadVideo(abi2::INPUT_HANDLE, int frame, void* buffer) {
    Entry entry;
    Log("video %d", frame);
    if (control.frameData != nullptr && control.frameBytes > 0) {
        // At least 1, so the remainder below never divides by zero. With 3 frames stored, frame 7
        // is served from stored frame 1.
        const int stored = std::max(control.framesStored, 1);
        shared.CopyFromTest(buffer, control.frameData, static_cast<std::ptrdiff_t>(frame % stored) * control.frameStride,
                            static_cast<std::size_t>(control.frameBytes));
    }
    return control.readVideoResult != -1 ? control.readVideoResult : control.frameBytes;
}

int ReadAudio(abi2::INPUT_HANDLE, int start, int length, void* buffer) {
    Entry entry;
    Log("audio %d %d", start, length);
    int count = std::min(length, control.deliverLimit);
    // With 1000 samples stored, start 950, length 100 and a limit of 80, the count drops to 80 and
    // then to 50. A start past the end gives 0.
    count = std::max(0, std::min(count, control.audioSamplesStored - start));
    if (control.audioData != nullptr && count > 0) {
        shared.CopyFromTest(buffer, control.audioData, static_cast<std::ptrdiff_t>(start) * control.audioBlockAlign,
                            static_cast<std::size_t>(count) * control.audioBlockAlign);
    }
    // The override changes only the answer; the bytes have been copied by then.
    return control.readAudioResult != -1 ? control.readAudioResult : count;
}

// Unlike the other entries it creates no Entry, so it is not counted as overlapping, is not
// delayed and leaves handed-over formats alone.
abi2::PluginBool Config(HWND owner, HINSTANCE dll) {
    Log("config %p %p", static_cast<void*>(owner), static_cast<void*>(dll));
    return control.configResult;
}

int SetTrack(abi2::INPUT_HANDLE, int type, int index) {
    Entry entry;
    Log("track %d %d", type, index);
    const int count = type == abi2::kTrackTypeVideo ? control.videoTracks : control.audioTracks;
    // Answered before the range check, so asking for the count selects nothing.
    if (index == abi2::kTrackCount) return count;
    // With two tracks, index 2 is refused and the earlier selection stays. A type other than video
    // is treated as audio.
    if (index < 0 || index >= count) return -1;
    (type == abi2::kTrackTypeVideo ? control.selectedVideoTrack : control.selectedAudioTrack) = index;
    return index;
}

int TimeToFrame(abi2::INPUT_HANDLE, double seconds) {
    Entry entry;
    Log("time %.6f", seconds);
    // The small addition absorbs rounding: 0.29 * 100 comes out just below 29 in double and would
    // otherwise floor to 28.
    return static_cast<int>(std::floor(seconds * control.timeToFrameRate + 1e-9)) + control.timeToFrameOffset;
}

void ResetControl() { kestrom::aviutl::plugins::testing::ResetTestInput2Control(control); }

// The texts point into the record, so later edits by the test show through, while the flags and
// the has... switches are read only at this moment.
void FillTable(abi2::INPUT_PLUGIN_TABLE& t, bool longForm) {
    t.flag = control.tableFlag;
    t.name = control.nameNull ? nullptr : control.name;
    t.filefilter = control.fileFilterNull ? nullptr : control.fileFilter;
    t.information = control.informationNull ? nullptr : control.information;
    t.func_open = control.hasOpen ? Open : nullptr;
    t.func_close = control.hasClose ? Close : nullptr;
    t.func_info_get = control.hasInfoGet ? InfoGet : nullptr;
    t.func_read_video = control.hasReadVideo ? ReadVideo : nullptr;
    t.func_read_audio = control.hasReadAudio ? ReadAudio : nullptr;
    t.func_config = control.hasConfig ? Config : nullptr;
    // The next two members lie beyond the short form; writing them there would hit the
    // inaccessible page.
    if (!longForm) return;
    t.func_set_track = control.hasSetTrack ? SetTrack : nullptr;
    t.func_time_to_frame = control.hasTimeToFrame ? TimeToFrame : nullptr;
}

// Two pages, the second without access, and the short table ending where it
// begins: a host reading offset 80 or 88 of it faults.
abi2::INPUT_PLUGIN_TABLE* ShortTable() {
    // Allocated on first use and then kept, so each short-form request returns the same address.
    if (shortTable == nullptr) {
        SYSTEM_INFO system;
        ::GetSystemInfo(&system);
        auto* pages = static_cast<std::uint8_t*>(
            ::VirtualAlloc(nullptr, 2 * system.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        ::VirtualProtect(pages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &old);
        // With 4096-byte pages the table starts at 4016, so its 80th byte is the last accessible
        // one.
        shortTable = reinterpret_cast<abi2::INPUT_PLUGIN_TABLE*>(pages + system.dwPageSize - abi2::kInputTableShortSize);
    }
    return shortTable;
}

void LogEachLevel() {
    // Null until InitializeLogger has delivered a handle, and again after UninitializePlugin.
    if (logger == nullptr) return;
    logger->log(logger, L"log message");
    logger->info(logger, L"info message");
    logger->warn(logger, L"warn message");
    logger->error(logger, L"error message");
    logger->verbose(logger, L"verbose message");
}

}  // namespace

extern "C" {

TestInput2Control* TestInput2Control_() { return &control; }
void TestInput2Reset() { ResetControl(); }

std::uint32_t RequiredVersion() {
    Log("RequiredVersion");
    return control.requiredVersion;
}

void InitializeLogger(abi2::LOG_HANDLE* handle) {
    Log("InitializeLogger");
    logger = handle;
    control.gotLogger = handle != nullptr;
}

void InitializeConfig(abi2::CONFIG_HANDLE* config) {
    Log("InitializeConfig");
    control.gotConfig = config != nullptr;
    if (config == nullptr) return;
    const wchar_t* text = L"テキスト";
    // Compares addresses, not characters: an equal text in another buffer counts as false.
    control.translateAnsweredText = config->translate(config, text) == text &&
                                    config->get_language_text(config, L"section", text) == text;
    const abi2::FONT_INFO* font = config->get_font_info(config, "Control");
    if (font != nullptr && font->name != nullptr) {
        std::wcsncpy(control.fontName, font->name, std::size(control.fontName) - 1);
        control.fontSize = font->size;
    }
    // The two answers are stored as one sum, so a test has to compare against the sum.
    control.colorCode = config->get_color_code(config, "Background") + config->get_color_code_index(config, "Grid", 1);
    control.layoutSize = config->get_layout_size(config, "ScrollBarSize");
    if (config->app_data_path != nullptr) {
        std::wcsncpy(control.appDataPath, config->app_data_path, std::size(control.appDataPath) - 1);
    }
}

abi2::PluginBool InitializePlugin(std::uint32_t version) {
    Log("InitializePlugin %u", version);
    control.initializeVersion = version;
    // Writes messages only if InitializeLogger was called earlier with a handle.
    if (control.logFromInitialize) LogEachLevel();
    return control.initializeResult;
}

void UninitializePlugin() {
    Log("UninitializePlugin");
    logger = nullptr;
}

abi2::INPUT_PLUGIN_TABLE* GetInputPluginTable() {
    Log("table");
    if (control.tableNull) return nullptr;
    if (control.tableShort) {
        abi2::INPUT_PLUGIN_TABLE* t = ShortTable();
        // Clears just the short size, because sizeof the full structure would run into the
        // inaccessible page.
        std::memset(t, 0, abi2::kInputTableShortSize);
        FillTable(*t, false);
        return t;
    }
    // The table is rebuilt in place on each call, so a pointer returned earlier sees the new
    // contents too.
    std::memset(&table, 0, sizeof table);
    FillTable(table, true);
    return &table;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // A record the test made is the test's to reset.
    if (reason == DLL_PROCESS_ATTACH && shared.Owned()) ResetControl();
    return TRUE;
}

}  // extern "C"
