#pragma once

// The control record of the steerable second-generation test output
// plug-in (a 64-bit .auo2). The test reaches it through the export
// "TestOutput2Control" on the same module (while it holds its own reference
// to the DLL), sets which entries the table has and what they return, gives
// func_output and the project configuration entries small scripts to run,
// and reads back the ordered log of the calls the plug-in received and
// made. Frames and audio the plug-in receives are checksummed and, while
// room lasts, copied into `data`, so the test can verify them at the
// plug-in's side. Through a host process the record lives in a mapping
// (plugins/shared_control.hpp), in the same layout in either bitness.

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "plugins/shared_control.hpp"

namespace kestrom::aviutl::plugins::testing {

// One step of func_output's script. Unused arguments are 0.
enum TestOutput2Op : std::int32_t {
    kOp2End = 0,
    kOp2GetVideo,       // a = frame, b = format
    kOp2GetAudio,       // a = start, b = length, c = format, d = 1 for a null readed
    kOp2IsAbort,        // logs the answer
    kOp2StopIfAbort,    // asks; ends the script when the answer is true
    kOp2RestTime,       // a = now, b = total
    kOp2SetBufferSize,  // a = video frames, b = audio blocks
    kOp2Frames,         // frames a..b in format c; every d frames (d > 0)
                        // polls the abort query and stops when it is true
    kOp2Thread,         // runs the next a steps on a new thread, joins it
    kOp2Wait,           // WaitForSingleObject(events[a], 20 s)
};

struct TestOutput2Step {
    std::int32_t op = kOp2End;
    std::int32_t a = 0, b = 0, c = 0, d = 0;
};

// One step of the project configuration scripts, run by
// func_load_project_config and func_save_project_config.
enum TestProjectOp : std::int32_t {
    kProjectEnd = 0,
    kProjectGetString,   // key; the text goes to the log entry
    kProjectSetString,   // key, value
    kProjectGetBinary,   // key, size; the bytes are captured
    kProjectSetBinary,   // key, size bytes of the pattern `seed`
    kProjectClear,
    kProjectGetPath,     // result 1 when the path is not null
};

struct TestProjectStep {
    std::int32_t op = kProjectEnd;
    std::int32_t size = 0;
    std::uint8_t seed = 0;
    bool nullKey = false, nullValue = false;
    char key[64] = {};
    char value[96] = {};
};

// What a log entry records.
enum TestOutput2Call : std::int32_t {
    kCall2GetTable = 1,
    kCall2InitializePlugin,    // a = host version
    kCall2UninitializePlugin,
    kCall2Config,              // wide = owner window, wide2 = instance
    kCall2ConfigText,
    kCall2LoadProject,         // result = answer
    kCall2SaveProject,         // result = answer
    kCall2OutputBegin,         // the record is copied to seenInfo
    kCall2OutputEnd,
    kCall2GetVideo,            // a = frame, b = format
    kCall2GetAudio,            // a = start, b = length, c = format; result = readed
    kCall2IsAbort,             // result = answer
    kCall2RestTime,            // a = now, b = total
    kCall2SetBufferSize,       // a, b
    kCall2Stopped,             // the script stopped at an abort answer
    kCall2ProjectGetString,    // result = 1 when not null; text = the value
    kCall2ProjectSetString,
    kCall2ProjectGetBinary,    // b = size; result = answer; bytes captured
    kCall2ProjectSetBinary,    // b = size
    kCall2ProjectClear,
    kCall2ProjectGetPath,      // result = 1 when not null
    kCall2Wait,                // a = event index; result = 1 when it was set
};

inline constexpr std::uint32_t kNotCaptured2 = 0xFFFFFFFFu;

struct TestOutput2LogEntry {
    std::int32_t call;
    std::int32_t a, b, c;
    std::int32_t result;
    std::uint32_t thread;      // GetCurrentThreadId of the calling thread
    std::uint64_t wide, wide2;  // handles, as integers
    TestPointer<const void> pointer;  // pointer a callback returned
    std::uint32_t dataSize;    // bytes checksummed at `pointer`
    std::uint32_t dataOffset;  // where they were copied in `data`, or kNotCaptured2
    std::uint32_t checksum;    // FNV-1a of those bytes
    char text[96];             // a text a call returned, cut to fit
};

// The OUTPUT_INFO record func_output received, its pointers widened.
struct SeenOutput2Info {
    std::int32_t flag;
    std::int32_t w;
    std::int32_t h;
    std::int32_t rate;
    std::int32_t scale;
    std::int32_t n;
    std::int32_t audio_rate;
    std::int32_t audio_ch;
    std::int32_t audio_n;
    TestPointer<const wchar_t> savefile;
    TestPointer<const void> func_get_video, func_get_audio, func_is_abort, func_rest_time_disp, func_set_buffer_size;
};

struct TestOutput2Control {
    // The table. With shortTable it is the older 56-byte one, placed so
    // that the page after it cannot be read.
    bool tableNull;
    bool shortTable;
    bool hasOutput, hasConfig, hasConfigText, hasLoadProject, hasSaveProject;
    std::int32_t flag;
    bool nameNull, infoNull, fileFilterNull;
    wchar_t name[64];
    wchar_t info[64];
    wchar_t fileFilter[128];  // NUL-separated texts ended by an empty one
    bool configTextNull;
    wchar_t configText[64];

    // Exported set-up: what RequiredVersion and InitializePlugin answer.
    std::uint32_t requiredVersion;
    bool initializeResult;

    // Results, returned in the whole result register: only the low byte
    // holds the bool, the rest is what the test puts there.
    std::uint64_t outputResult, configResult, loadProjectResult, saveProjectResult;

    // The scripts and what func_output saw.
    TestOutput2Step script[64];
    TestProjectStep loadScript[16];
    TestProjectStep saveScript[16];
    // Bytes a frame capture covers; 0 = the size of the format asked for,
    // computed from the record's width and height.
    std::int32_t frameCaptureBytes;
    SeenOutput2Info seenInfo;
    bool seenSavePathNull;
    wchar_t seenSavePath[260];

    TestPointer<void> events[4];  // HANDLEs the test creates for kOp2Wait

    // The log, in call order, and the captured bytes.
    volatile long logCount;
    TestOutput2LogEntry log[512];
    volatile long dataUsed;
    std::uint8_t data[1 << 21];
};

// The same size in both bitnesses: a 64-bit plug-in and a 32-bit test share it.
static_assert(sizeof(TestOutput2Control) == 2187232);

// A complete, well-behaved plug-in with the project-configuration flag,
// empty scripts and an empty log.
inline void ResetTestOutput2Control(TestOutput2Control& control) {
    std::memset(static_cast<void*>(&control), 0, sizeof control);
    control.hasOutput = control.hasConfig = control.hasConfigText = true;
    control.hasLoadProject = control.hasSaveProject = true;
    control.flag = 1 | 2 | 8;
    std::wcscpy(control.name, L"Test Output 2");
    std::wcscpy(control.info, L"Test Output 2 version 1.0");
    std::wmemcpy(control.fileFilter, L"Test File (*.tst)\0*.tst\0\0", 26);
    std::wcscpy(control.configText, L"quality: high");
    control.requiredVersion = 2003300;
    control.initializeResult = true;
    control.outputResult = control.configResult = control.loadProjectResult = control.saveProjectResult = 1;
}

using TestOutput2ControlFunc = TestOutput2Control* (*)();
// Resets the control record to a complete, well-behaved plug-in with the
// project-configuration flag, empty scripts and an empty log.
using TestOutput2ResetFunc = void (*)();
// Calls the last job's callbacks and the last PROJECT_FILE through the
// records the plug-in kept, as a plug-in calling too late would; logged
// like the script's calls.
using TestOutput2CallLateFunc = void (*)();

inline std::uint32_t TestChecksum2(const void* bytes, std::uint32_t size) {
    std::uint32_t hash = 2166136261u;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::uint32_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 16777619u;
    return hash;
}

}  // namespace kestrom::aviutl::plugins::testing
