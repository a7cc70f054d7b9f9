// A steerable input plug-in: the test decides through its control record
// which entries exist and what they return, and reads back the calls.

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "plugin_abi/input_plugin_abi.hpp"
#include "plugins/shared_control.hpp"
#include "plugins/test_input_control.hpp"

using kestrom::aviutl::plugins::abi::INPUT_HANDLE;
using kestrom::aviutl::plugins::abi::INPUT_INFO;
using kestrom::aviutl::plugins::abi::INPUT_PLUGIN_TABLE;
namespace testing = kestrom::aviutl::plugins::testing;
using testing::TestInputControl;

namespace {

// One record steers this plug-in: the entries and the table builder read it at call time, so a
// change the test makes shows at the next call, and Log appends to it. `shared` is declared before
// `control` because the reference is bound through it while the module's statics are constructed,
// and it is never rebound. The hook, the open counter and the table itself live in this module,
// outside the record.
kestrom::aviutl::plugins::testing::SharedControl<TestInputControl> shared;
TestInputControl ownControl;
TestInputControl& control = shared.Of(ownControl);
INPUT_PLUGIN_TABLE table;
// Numbers the handles Open gives out. ResetControl leaves it alone, so the numbering runs on
// across resets for as long as the module stays loaded.
int openCount;

void Log(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length <= 0) return;
    // The 2 keeps room for the newline and the terminator. With logLength 16380 the room is 16384
    // - 16380 - 2 = 2, so two characters, '\n' and '\0' fill the array exactly. A longer line is
    // cut to the room left, and once no room is left further calls go unlogged.
    const int room = static_cast<int>(sizeof control.log) - control.logLength - 2;
    const int used = std::min(length, room);
    if (used <= 0) return;
    std::memcpy(control.log + control.logLength, line, used);
    control.logLength += used;
    control.log[control.logLength++] = '\n';
    control.log[control.logLength] = '\0';
}

int KESTROM_CDECL Init() { Log("init"); return control.initResult; }
int KESTROM_CDECL Exit() { Log("exit"); return 1; }

INPUT_HANDLE KESTROM_CDECL Open(const char* file) {
    Log("open %s", file ? file : "(null)");
    if (control.openFails) return nullptr;
    // A handle is only a number and is never dereferenced: the first successful open gives 0x1001,
    // the next 0x1002. A refused open returns earlier and uses up no number.
    return reinterpret_cast<INPUT_HANDLE>(static_cast<std::uintptr_t>(0x1000 + ++openCount));
}

int KESTROM_CDECL Close(INPUT_HANDLE handle) {
    // Undoes Open's offset, so handle 0x1001 is logged as "close 1". A null handle shows up as
    // -4096.
    Log("close %d", static_cast<int>(reinterpret_cast<std::uintptr_t>(handle) - 0x1000));
    return control.closeResult;
}

int KESTROM_CDECL InfoGet(INPUT_HANDLE, INPUT_INFO* info) {
    Log("info");
    // Both early returns come before the first write, so `info` then holds exactly what the caller
    // put there, whether the answer is failure or success.
    if (control.infoGetResult == 0) return 0;
    if (control.infoWritesNothing) return control.infoGetResult;
    if (control.garbageInUnusedMembers) {
        std::memset(&info->unused32, 0xCD, sizeof info->unused32);
        std::memset(info->unused40, 0xCD, sizeof info->unused40);
    }
    info->typeFlags = control.mediaTypeFlags;
    info->frameRateBase = control.frameRateBase;
    info->frameRateScale = control.frameRateScale;
    info->frameCount = control.frameCount;
    // The host gets a pointer into the control record, not a copy, so later changes by the test
    // show through it. The size below is written even when the pointer is null.
    info->imageFormat = control.provideImageFormat ? reinterpret_cast<BITMAPINFOHEADER*>(control.imageFormat) : nullptr;
    info->imageFormatSize = control.imageFormatSize;
    if (!control.videoOnly) {
        info->audioSampleCount = control.audioSampleCount;
        info->audioFormat = control.provideAudioFormat ? reinterpret_cast<WAVEFORMATEX*>(control.audioFormat) : nullptr;
        info->codecHandler = control.codecHandler;
    }
    return control.infoGetResult;
}

int KESTROM_CDECL ReadVideo(INPUT_HANDLE, int frame, void* buffer) {
    Log("video %d", frame);
    if (control.frameData != nullptr && control.frameBytes > 0) {
        // Stored frames repeat: with 3 stored, frame 7 is served from index 7 % 3 = 1. With 0 or 1
        // stored, each frame number gets the bytes at frameData and the stride plays no part.
        const int stored = std::max(control.frameCountStored, 1);
        const int index = stored > 1 ? frame % stored : 0;
        shared.CopyFromTest(buffer, control.frameData, static_cast<std::ptrdiff_t>(index) * control.frameStride,
                            static_cast<std::size_t>(control.frameBytes));
    }
    return control.readVideoResult;
}

int KESTROM_CDECL ReadAudio(INPUT_HANDLE, int start, int length, void* buffer) {
    Log("audio %d %d", start, length);
    int count = std::min(length, control.deliverLimit);
    // Limits the count to the samples left after `start`: with 100 stored, a request for 91 from
    // 90 gives 10. A start beyond the end makes the difference negative, which the outer max turns
    // into 0.
    count = std::max(0, std::min(count, control.audioSamplesStored - start));
    if (control.audioData != nullptr && count > 0) {
        shared.CopyFromTest(buffer, control.audioData, static_cast<std::ptrdiff_t>(start) * control.audioBlockAlign,
                            static_cast<std::size_t>(count) * control.audioBlockAlign);
    }
    // The override applies after the copy, so a test can have a count reported that differs from
    // the samples delivered.
    return control.readAudioResult != -1 ? control.readAudioResult : count;
}

int KESTROM_CDECL IsKeyFrame(INPUT_HANDLE, int frame) {
    Log("keyframe %d", frame);
    // Returning here also keeps 0 out of the modulo below. With an interval of 5, frames 0, 5 and
    // 10 are key frames.
    if (control.keyFrameInterval <= 0) return frame == 0;
    return frame % control.keyFrameInterval == 0;
}

// Called by configFunc before it returns, as a dialog's message loop may
// call back into its host; set through the export TestInputConfigHook.
void (*configHook)(void* context);
void* configHookContext;

int KESTROM_CDECL Config(HWND parent, HINSTANCE instance) {
    Log("config %p %p", static_cast<void*>(parent), static_cast<void*>(instance));
    // The hook is a plain function address kept in this module, not in the record, and is skipped
    // when Hosted() is true. It runs before configResult is read, so a hook that changes that
    // field changes this call's answer.
    if (configHook != nullptr && !shared.Hosted()) configHook(configHookContext);
    return control.configResult;
}

// The hook is not part of the record, so clearing the record alone would leave a former test's
// callback armed.
void ResetControl() {
    testing::ResetTestInputControl(control);
    configHook = nullptr;
    configHookContext = nullptr;
}

}  // namespace

extern "C" {

TestInputControl* KESTROM_CDECL TestInputControl_() { return &control; }
void KESTROM_CDECL TestInputReset() { ResetControl(); }
void KESTROM_CDECL TestInputConfigHook(void (*hook)(void*), void* context) {
    configHook = hook;
    configHookContext = context;
}

// Rebuilds the one static table on each call, so a pointer from an earlier call sees the new
// contents. A change to a has... or ...Null field takes effect only when the host asks again, and
// a null answer leaves the previous table as it was.
INPUT_PLUGIN_TABLE* KESTROM_STDCALL GetInputPluginTable() {
    Log("table");
    if (control.tableNull) return nullptr;
    std::memset(&table, 0, sizeof table);
    table.typeFlags = control.typeFlags;
    // The null flag wins over the replacement text, and that wins over the array in the record.
    // The two texts below follow the same order.
    table.pluginName = control.pluginNameNull ? nullptr
                       : control.pluginNameText != nullptr ? control.pluginNameText.get()
                                                           : control.pluginName;
    table.fileFilter = control.fileFilterNull ? nullptr
                       : control.fileFilterText != nullptr ? control.fileFilterText.get()
                                                           : control.fileFilter;
    table.pluginInfo = control.pluginInfoNull ? nullptr
                       : control.pluginInfoText != nullptr ? control.pluginInfoText.get()
                                                           : control.pluginInfo;
    // Garbage where the host must not look (offset 44 is the key-frame entry).
    if (control.garbageInUnusedMembers) std::memset(table.unused52, 0xCD, sizeof table.unused52);
    table.initFunc = control.hasInit ? Init : nullptr;
    table.exitFunc = control.hasExit ? Exit : nullptr;
    table.openFunc = control.hasOpen ? Open : nullptr;
    table.closeFunc = control.hasClose ? Close : nullptr;
    table.infoGetFunc = control.hasInfoGet ? InfoGet : nullptr;
    table.readVideoFunc = control.hasReadVideo ? ReadVideo : nullptr;
    table.readAudioFunc = control.hasReadAudio ? ReadAudio : nullptr;
    table.configFunc = control.hasConfig ? Config : nullptr;
    table.isKeyFrameFunc = control.hasKeyFrameFunc ? IsKeyFrame : nullptr;
    return &table;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // A record the test made is the test's to reset.
    if (reason == DLL_PROCESS_ATTACH && shared.Owned()) ResetControl();
    return TRUE;
}

}  // extern "C"
