#pragma once

// The control record of the first-generation test filters
// (test_filter_plugin.auf). The test reaches it through the export
// "TestFilterControl" on the same module while it holds its own reference
// to the DLL, and reads what the filters saw and did.

#include <cstdint>

namespace kestrom::aviutl::plugins::testing {

// The order of the filters in the DLL's list.
enum TestFilterIndex : std::int32_t {
    kAddYFilter = 0,       // adds track 0 to Y; logs its callbacks and messages
    kSwapFilter = 1,       // writes Cb negated into ycp_temp and swaps the buffers
    kHalfWidthFilter = 2,  // halves w (the left half stays)
    kNeighbourFilter = 3,  // a deinterlacer: pixel 0 of frames n-1 and n+1 into pixels 0 and 1
    kThreadsFilter = 4,    // adds 1 to Y band by band on every thread
    kIniFilter = 5,        // counts its loads in its ini file
    kAudioFilter = 6,      // halves every sample
    kEveryHelperFilter = 7,  // calls every helper entry once
    kTestFilterCount = 8,
};

inline constexpr int kMaxLoggedEvents = 64;
inline constexpr int kMaxThreads = 256;

// Events of the add-Y filter, in order.
enum TestFilterEvent : std::int32_t {
    kEventInit = 1,        // func_init, with a real window as fp->hwnd
    kEventInitNoWindow,    // func_init without one
    kEventExit,
    kEventUpdate,          // func_update (status in the event's value)
    kEventMessage,         // func_WndProc with a filter message (value: the message)
};

struct TestFilterEventEntry {
    std::int32_t event;
    std::int32_t value;
};

struct TestFilterControl {
    // The add-Y filter's callbacks.
    std::int32_t eventCount;
    TestFilterEventEntry events[kMaxLoggedEvents];
    std::int32_t procCalls;
    std::int32_t lastMaxW, lastMaxH, lastFrame, lastFrameN, lastLineSize;
    bool alignedBuffers;  // both buffers and max_w on 16-byte boundaries

    // The threads filter: calls per thread id and the count it was told.
    std::int32_t threadNum;
    std::int32_t callsPerThread[kMaxThreads];

    // The ini filter: what it read in func_init, and the text it read.
    std::int32_t iniLoads;
    char iniText[64];

    // The every-helper filter: entries called, and the first null entry's
    // index (-1: none).
    std::int32_t helpersCalled;
    std::int32_t firstNullHelper;
    std::int32_t sysMaxW, sysMaxH;
    std::int32_t frameSizeW, frameSizeH;
};

using TestFilterControlFunc = TestFilterControl*(__cdecl*)();

}  // namespace kestrom::aviutl::plugins::testing
