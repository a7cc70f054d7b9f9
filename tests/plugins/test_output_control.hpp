#pragma once

// The control record of the steerable test output plug-in. The test reaches
// it through the export "TestOutputControl" on the same module (while it
// holds its own reference to the DLL), sets which entries the table has and
// what they return, gives outputFunc a small script to run, and reads back
// the ordered log of the calls the plug-in received and made. Frames and
// audio the plug-in receives are checksummed and, while room lasts, copied
// into `data`, so the test can verify them at the plug-in's side. Through a
// host process the record lives in a mapping (plugins/shared_control.hpp), in
// the same layout in either bitness.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "plugin_abi/calling_convention.hpp"
#include "plugins/shared_control.hpp"

namespace kestrom::aviutl::plugins::testing {

// One step of outputFunc's script. Unused arguments are 0.
enum TestOutputOp : std::int32_t {
    kOpEnd = 0,
    kOpGetVideo,       // a = frame
    kOpGetVideoEx,     // a = frame, b = FOURCC
    kOpGetAudio,       // a = start, b = length, c = 1 for a null readed,
                       // d = bytes to capture (0: readed x audioSampleSize)
    kOpIsAbort,        // logs the answer
    kOpStopIfAbort,    // asks; ends the script when the answer is 1
    kOpRestTime,       // a = now, b = total
    kOpGetFlag,        // a = frame
    kOpUpdatePreview,
    kOpFrames,         // frames a..b; c = FOURCC, or -1 for getVideo; every d
                       // frames (d > 0) polls the abort query and stops the
                       // script when it answers 1
    kOpSignal,         // SetEvent(events[a])
    kOpWait,           // WaitForSingleObject(events[a], INFINITE)
    kOpThread,         // runs the next a steps on a new thread, joins it and
                       // goes on after them
    kOpDetach,         // runs the next a steps on a new thread and goes on at
                       // once, leaving it running past outputFunc's return
                       // (it holds the module and a copy of the record, and
                       // captures no bytes of what it is handed)
};

struct TestOutputStep {
    std::int32_t op = kOpEnd;
    std::int32_t a = 0, b = 0, c = 0, d = 0;
};

// What a log entry records.
enum TestOutputCall : std::int32_t {
    kCallGetTable = 1,
    kCallInit,
    kCallExit,
    kCallConfig,        // a = owner window, b = module handle (as integers)
    kCallConfigGet,     // a = 1 when data was null, b = size
    kCallConfigSet,     // b = size; the bytes go to receivedConfig
    kCallOutputBegin,   // the record is copied to seenInfo
    kCallOutputEnd,     // result = outputFunc's result
    kCallGetVideo,      // a = frame
    kCallGetVideoEx,    // a = frame, b = FOURCC
    kCallGetAudio,      // a = start, b = length, c = 1 for a null readed; result = readed
    kCallIsAbort,       // result = answer
    kCallRestTime,      // a = now, b = total; result = answer
    kCallGetFlag,       // a = frame; result = answer
    kCallUpdatePreview, // result = answer
    kCallSignal,        // a = event index
    kCallWait,          // a = event index, logged once the wait is over
    kCallStopped,       // the script stopped at an abort answer of 1
};

inline constexpr std::uint32_t kNotCaptured = 0xFFFFFFFFu;

struct TestOutputLogEntry {
    std::int32_t call;
    std::int32_t a, b, c;
    std::int32_t result;
    std::uint32_t thread;        // GetCurrentThreadId of the calling thread
    TestPointer<const void> pointer;  // pointer a callback returned
    std::uint32_t dataSize;      // bytes checksummed at `pointer`
    std::uint32_t dataOffset;    // where they were copied in `data`, or kNotCaptured
    std::uint32_t checksum;      // FNV-1a of those bytes
};

// The OUTPUT_INFO record outputFunc received, its pointers widened.
using SeenGetVideo = void*(KESTROM_CDECL*)(int frame);
using SeenGetAudio = void*(KESTROM_CDECL*)(int start, int length, int* readed);
using SeenIsAbort = int(KESTROM_CDECL*)();
using SeenRestTimeDisp = int(KESTROM_CDECL*)(int now, int total);
using SeenGetFlag = int(KESTROM_CDECL*)(int frame);
using SeenUpdatePreview = int(KESTROM_CDECL*)();
using SeenGetVideoEx = void*(KESTROM_CDECL*)(int frame, std::uint32_t format);
template <typename Function>
using SeenCallback = TestPointer<std::remove_pointer_t<Function>>;

struct SeenOutputInfo {
    std::int32_t typeFlags;
    std::int32_t imageWidth;
    std::int32_t imageHeight;
    std::int32_t frameRateBase;
    std::int32_t frameRateScale;
    std::int32_t frameCount;
    std::int32_t imageFrameSize;
    std::int32_t audioSampleRate;
    std::int32_t audioChannel;
    std::int32_t audioSampleCount;
    std::int32_t audioSampleSize;
    TestPointer<char> savePath;
    SeenCallback<SeenGetVideo> getVideo;
    SeenCallback<SeenGetAudio> getAudio;
    SeenCallback<SeenIsAbort> isAbort;
    SeenCallback<SeenRestTimeDisp> restTimeDisp;
    SeenCallback<SeenGetFlag> getFlag;
    SeenCallback<SeenUpdatePreview> updatePreview;
    SeenCallback<SeenGetVideoEx> getVideoEx;
};

struct TestOutputControl {
    // The table.
    bool tableNull;
    bool hasInit, hasExit, hasOutput, hasConfig, hasConfigGet, hasConfigSet;
    std::int32_t typeFlags;
    bool pluginNameNull, pluginInfoNull, fileFilterNull;
    char pluginName[128];
    char pluginInfo[128];
    char fileFilter[256];        // NUL-separated texts ended by an empty one

    // Entry results.
    int initResult;
    // Indexes into `events` (-1: none): initFunc signals the first, then
    // waits on the second, so a test can act while the plug-in is loading.
    std::int32_t initSignalEvent, initWaitEvent;
    int configResult;            // configFunc (the dialog): non-zero = accepted
    int configSetResult;
    // Called by configFunc before it returns, as a dialog's message loop may
    // call back into its host.
    TestPointer<void(void* context)> configHook;
    TestPointer<void> configHookContext;
    int outputResult;

    // configGetFunc(null, 0) returns configGetSize; with a buffer it writes
    // the first configFillBytes bytes of configBytes and returns configGetSize.
    int configGetSize;
    int configFillBytes;
    std::uint8_t configBytes[256];
    // What configSetFunc received last.
    std::uint8_t receivedConfig[256];
    int receivedConfigSize;

    // exitFunc calls the last job's abort query and getVideo(0) through the
    // record outputFunc saw, as a plug-in that calls back too late would.
    bool callbacksInExit;

    // outputFunc's script and what it saw.
    TestOutputStep script[64];
    TestPointer<void> events[4];  // HANDLEs the test creates for kOpSignal/kOpWait
    // Bytes a frame capture covers; 0 = the size of the format asked for,
    // computed from the record's width and height.
    std::int32_t frameCaptureBytes;
    SeenOutputInfo seenInfo;
    bool seenSavePathNull;
    char seenSavePath[520];

    // The log, in call order, and the captured bytes.
    volatile long logCount;
    TestOutputLogEntry log[512];
    volatile long dataUsed;
    std::uint8_t data[1 << 20];
};

// The same size in both bitnesses: a 32-bit plug-in and a 64-bit test share it.
static_assert(sizeof(TestOutputControl) == 1076224);

// A complete, well-behaved plug-in with an empty script and an empty log.
inline void ResetTestOutputControl(TestOutputControl& control) {
    std::memset(static_cast<void*>(&control), 0, sizeof control);
    control.hasInit = control.hasExit = control.hasOutput = true;
    control.hasConfig = control.hasConfigGet = control.hasConfigSet = true;
    control.typeFlags = 3;
    std::strcpy(control.pluginName, "Test Output");
    std::strcpy(control.pluginInfo, "Test Output 1.0");
    std::memcpy(control.fileFilter, "Test File (*.tst)\0*.tst\0\0", 26);
    control.initResult = 1;
    control.initSignalEvent = control.initWaitEvent = -1;
    control.configResult = 1;
    control.configSetResult = 1;
    control.outputResult = 1;
}

using TestOutputControlFunc = TestOutputControl*(KESTROM_CDECL*)();
// Resets the control record to a complete, well-behaved plug-in with an
// empty script and an empty log.
using TestOutputResetFunc = void(KESTROM_CDECL*)();

inline std::uint32_t TestChecksum(const void* bytes, std::uint32_t size) {
    std::uint32_t hash = 2166136261u;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::uint32_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 16777619u;
    return hash;
}

}  // namespace kestrom::aviutl::plugins::testing
