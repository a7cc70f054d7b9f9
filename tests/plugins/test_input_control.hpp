#pragma once

// The control record of the steerable test input plug-in. The test reaches it
// through the export "TestInputControl" on the same module (while it holds its
// own reference to the DLL), sets what the plug-in's table and entries do,
// and reads back the ordered log of calls the plug-in received. Through a
// host process the record lives in a mapping (plugins/shared_control.hpp), in
// the same layout in either bitness.

#include <cstdint>
#include <cstring>

#include "plugin_abi/calling_convention.hpp"
#include "plugins/shared_control.hpp"

namespace kestrom::aviutl::plugins::testing {

struct TestInputControl {
    // The table.
    bool tableNull;
    bool hasInit, hasExit, hasOpen, hasClose, hasInfoGet, hasReadVideo, hasReadAudio, hasConfig;
    std::int32_t typeFlags;
    char pluginName[256];
    char fileFilter[256];       // NUL-separated texts ended by an empty one
    bool pluginNameNull, pluginInfoNull, fileFilterNull;
    char pluginInfo[256];

    // Entry results.
    int initResult;
    int configResult;
    int closeResult;            // closeFunc result
    bool openFails;             // openFunc returns null
    int infoGetResult;

    // What infoGetFunc writes. Only the members a file uses are written:
    // with `videoOnly` the audio members and codecHandler are left alone.
    bool videoOnly;
    std::int32_t mediaTypeFlags;
    std::int32_t frameRateBase, frameRateScale, frameCount;
    bool provideImageFormat;
    std::uint8_t imageFormat[2048];   // BITMAPINFOHEADER, masks, palette
    std::int32_t imageFormatSize;
    bool provideAudioFormat;
    std::uint8_t audioFormat[64];     // WAVEFORMATEX
    std::int32_t audioSampleCount;
    std::uint32_t codecHandler;

    // Frames: readVideoFunc copies frameBytes bytes of frameData (frame n is
    // frameData + n * frameStride when frameCountStored > 1) and returns
    // readVideoResult.
    TestPointer<const std::uint8_t> frameData;
    std::int32_t frameBytes;
    std::int32_t frameStride;
    std::int32_t frameCountStored;
    int readVideoResult;

    // Audio: readAudioFunc copies min(length, deliverLimit) samples of
    // blockAlign bytes from audioData + start * blockAlign (no further than
    // audioSamplesStored) and returns that count, or readAudioResult when it
    // is not -1.
    TestPointer<const std::uint8_t> audioData;
    std::int32_t audioSamplesStored;
    std::int32_t audioBlockAlign;
    std::int32_t deliverLimit;
    int readAudioResult;

    // The log: one line per call, e.g. "init", "open C:\a.avi", "info",
    // "video 3", "audio 0 91", "close", "config 0x0 0x10000000", "exit".
    char log[16384];
    std::int32_t logLength;

    // Hostile behaviour, added after everything above so that the fields
    // keep their places.
    // When set, the table's texts point here instead of at the arrays above
    // (to texts that end right before an inaccessible page, say).
    TestPointer<const char> pluginNameText;
    TestPointer<const char> fileFilterText;
    TestPointer<const char> pluginInfoText;
    // infoGetFunc fills every member the host never reads with 0xCD bytes.
    bool garbageInUnusedMembers;
    // infoGetFunc reports success without writing anything.
    bool infoWritesNothing;

    // The key-frame entry (table offset 44), present with hasKeyFrameFunc:
    // non-zero for the multiples of keyFrameInterval (for frame 0 alone
    // when it is 0 or less); each call logs "keyframe N".
    bool hasKeyFrameFunc;
    std::int32_t keyFrameInterval;
};

// The same size in both bitnesses: a 32-bit plug-in and a 64-bit test share it.
static_assert(sizeof(TestInputControl) == 19432);

// A complete, well-behaved plug-in.
inline void ResetTestInputControl(TestInputControl& control) {
    std::memset(static_cast<void*>(&control), 0, sizeof control);
    control.hasInit = control.hasExit = control.hasOpen = control.hasClose = control.hasInfoGet = true;
    control.hasReadVideo = control.hasReadAudio = control.hasConfig = true;
    control.typeFlags = 3;
    std::strcpy(control.pluginName, "Test Input");
    std::memcpy(control.fileFilter, "Test File (*.tst)\0*.tst\0\0", 26);
    std::strcpy(control.pluginInfo, "Test Input 1.0");
    control.initResult = 1;
    control.configResult = 1;
    control.closeResult = 1;
    control.infoGetResult = 1;
    control.frameRateBase = 30;
    control.frameRateScale = 1;
    control.readVideoResult = 1;
    control.deliverLimit = 0x7FFFFFFF;
    control.readAudioResult = -1;
}

using TestInputControlFunc = TestInputControl*(KESTROM_CDECL*)();
// Resets the control record to a complete, well-behaved plug-in.
using TestInputResetFunc = void(KESTROM_CDECL*)();
// Sets a function configFunc calls (with `context`) before it returns; the
// reset clears it.
using TestInputConfigHookFunc = void(KESTROM_CDECL*)(void (*hook)(void* context), void* context);

}  // namespace kestrom::aviutl::plugins::testing
