#pragma once

// The control record of the steerable second-generation test input plug-in
// (.aui2, 64-bit). The test reaches it through the export
// "TestInput2Control" on the same module (while it holds its own reference
// to the DLL), sets what the set-up exports, the table and its entries do,
// and reads back the ordered log of calls. The same source is linked into
// variants that lack some exports (see second_generation_input_plugins.cmake).
// Through a host process the record lives in a mapping
// (plugins/shared_control.hpp), in the same layout in either bitness.

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "plugin_abi/second_generation_input_codes.hpp"
#include "plugins/shared_control.hpp"

namespace kestrom::aviutl::plugins::testing {

struct TestInput2Control {
    // Set-up exports.
    std::uint32_t requiredVersion;      // RequiredVersion's answer
    bool initializeResult;              // InitializePlugin's answer
    bool logFromInitialize;             // InitializePlugin writes one message of each level

    // The table.
    bool tableNull;
    bool tableShort;                    // the 80-byte form, right before an inaccessible page
    std::int32_t tableFlag;
    bool hasOpen, hasClose, hasInfoGet, hasReadVideo, hasReadAudio, hasConfig, hasSetTrack, hasTimeToFrame;
    wchar_t name[128];
    wchar_t fileFilter[256];            // NUL-separated texts ended by an empty one
    wchar_t information[128];
    bool nameNull, fileFilterNull, informationNull;

    // Entry results.
    bool openFails;
    bool closeResult;
    bool infoGetResult;
    bool configResult;

    // What func_info_get writes.
    std::int32_t infoFlag;
    std::int32_t rate, scale, n;
    bool provideImageFormat;
    std::uint8_t imageFormat[256];      // BITMAPINFOHEADER (and whatever follows)
    std::int32_t imageFormatSize;
    bool provideAudioFormat;
    std::uint8_t audioFormat[64];       // WAVEFORMATEX
    std::int32_t audioFormatSize;
    std::int32_t audioN;
    // The formats handed over are overwritten with 0xCD at the plug-in's next
    // entry call, as a plug-in reusing its buffer would.
    bool scribbleFormatsLater;

    // Tracks (with the multi-track table flag): how many of each type, and
    // whether func_info_get answers zeroed formats until both types with
    // tracks have been selected, as a real reader does.
    std::int32_t videoTracks, audioTracks;
    bool infoNeedsTrackSelection;
    std::int32_t selectedVideoTrack, selectedAudioTrack;  // -1 until chosen

    // Frames: func_read_video copies frameBytes bytes of frameData + (frame %
    // framesStored) * frameStride and returns frameBytes, or readVideoResult
    // when it is not -1.
    TestPointer<const std::uint8_t> frameData;
    std::int32_t frameBytes;
    std::int32_t frameStride;
    std::int32_t framesStored;
    int readVideoResult;

    // Audio: func_read_audio copies min(length, deliverLimit) sample frames
    // of blockAlign bytes from audioData + start * blockAlign (no further than
    // audioSamplesStored) and returns that count, or readAudioResult when it
    // is not -1.
    TestPointer<const std::uint8_t> audioData;
    std::int32_t audioSamplesStored;
    std::int32_t audioBlockAlign;
    std::int32_t deliverLimit;
    int readAudioResult;

    // func_time_to_frame answers floor(seconds * timeToFrameRate) +
    // timeToFrameOffset.
    double timeToFrameRate;
    std::int32_t timeToFrameOffset;

    // Overlap detection: every entry call stays callDelayMs inside the
    // plug-in; a call that enters while another is inside counts.
    std::int32_t callDelayMs;
    std::int32_t overlaps;              // written by the plug-in
    std::int32_t maxInside;             // written by the plug-in

    // What the set-up handed over, written by the plug-in.
    bool gotLogger, gotConfig;
    bool translateAnsweredText;         // translate(text) returned text itself
    wchar_t fontName[64];
    float fontSize;
    std::int32_t colorCode, layoutSize;
    wchar_t appDataPath[260];
    std::uint32_t initializeVersion;    // what InitializePlugin received
    wchar_t openedPath[520];            // the last path func_open received
    bool comReadyAtOpen;                // COM was initialised on the thread func_open ran on

    // The log: one line per call, e.g. "RequiredVersion", "InitializeLogger",
    // "InitializeConfig", "InitializePlugin 2003300", "table", "open <UTF-8
    // path>", "track 0 -1", "info zeroed", "video 3", "audio 0 91",
    // "time 0.100000", "close", "config", "UninitializePlugin".
    char log[16384];
    std::int32_t logLength;
};

// The same size in both bitnesses: a 64-bit plug-in and a 32-bit test share it.
static_assert(sizeof(TestInput2Control) == 19608);

// A complete, well-behaved plug-in.
inline void ResetTestInput2Control(TestInput2Control& control) {
    std::memset(static_cast<void*>(&control), 0, sizeof control);
    control.requiredVersion = 2003300;
    control.initializeResult = true;
    control.tableFlag = abi2::kInputPluginVideo | abi2::kInputPluginAudio;
    control.hasOpen = control.hasClose = control.hasInfoGet = control.hasReadVideo = control.hasReadAudio = true;
    control.hasConfig = control.hasSetTrack = control.hasTimeToFrame = true;
    std::wcscpy(control.name, L"Test Input 2");
    std::memcpy(control.fileFilter, L"Test File (*.tst)\0*.tst\0\0", 26 * sizeof(wchar_t));
    std::wcscpy(control.information, L"Test Input 2 version 1.0");
    control.closeResult = control.infoGetResult = control.configResult = true;
    control.rate = 30;
    control.scale = 1;
    control.selectedVideoTrack = control.selectedAudioTrack = -1;
    control.readVideoResult = -1;
    control.deliverLimit = 0x7FFFFFFF;
    control.readAudioResult = -1;
    control.timeToFrameRate = 30.0;
}

using TestInput2ControlFunc = TestInput2Control* (*)();
// Resets the control record to a complete, well-behaved plug-in.
using TestInput2ResetFunc = void (*)();

}  // namespace kestrom::aviutl::plugins::testing
