/*
 * Fixes the memory layout that the library and a 32-bit output plug-in share. The plug-in's export
 * returns a table of its functions; the library fills a job record and passes it to outputFunc,
 * which pulls frames and samples back through the callbacks in that record. The asserts at the end
 * tie each member to its byte offset, so a change that shifts the layout stops the build.
 */
#pragma once

// The records through which the library drives an output plug-in (.auo).

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "plugin_abi/calling_convention.hpp"

namespace kestrom::aviutl::plugins::abi {

// Mask values for typeFlags, which combine: 3 means video and audio.
inline constexpr std::int32_t kOutputTypeVideo = 1;
inline constexpr std::int32_t kOutputTypeAudio = 2;

// The seven callbacks an output plug-in calls while its outputFunc runs.
using GetVideoCallback = void*(KESTROM_CDECL*)(int frame);
using GetAudioCallback = void*(KESTROM_CDECL*)(int start, int length, int* readed);
using IsAbortCallback = int(KESTROM_CDECL*)();
using RestTimeDispCallback = int(KESTROM_CDECL*)(int now, int total);
using GetFlagCallback = int(KESTROM_CDECL*)(int frame);
using UpdatePreviewCallback = int(KESTROM_CDECL*)();
using GetVideoExCallback = void*(KESTROM_CDECL*)(int frame, std::uint32_t format);

// One output job, filled by the library.
struct OUTPUT_INFO {
    std::int32_t typeFlags;           // bit 1 video, bit 2 audio
    std::int32_t imageWidth;
    std::int32_t imageHeight;
    std::int32_t frameRateBase;
    std::int32_t frameRateScale;
    std::int32_t frameCount;
    std::int32_t imageFrameSize;      // bytes of one 24-bit BGR frame
    std::int32_t audioSampleRate;
    std::int32_t audioChannel;
    std::int32_t audioSampleCount;
    // Covers all channels of one instant: 16-bit stereo gives 4.
    std::int32_t audioSampleSize;     // bytes per sample frame
    char* savePath;                   // ANSI, library owned; null when absent
    // None of the callbacks takes a handle or context pointer, so their arguments alone do not
    // tell which job is calling.
    GetVideoCallback getVideo;
    GetAudioCallback getAudio;
    IsAbortCallback isAbort;
    RestTimeDispCallback restTimeDisp;
    GetFlagCallback getFlag;
    UpdatePreviewCallback updatePreview;
    GetVideoExCallback getVideoEx;
};

using OutputInitFunc = int(KESTROM_CDECL*)();
using OutputExitFunc = int(KESTROM_CDECL*)();
using OutputFunc = int(KESTROM_CDECL*)(OUTPUT_INFO* info);
using OutputConfigFunc = int(KESTROM_CDECL*)(HWND parent, HINSTANCE module);
using OutputConfigGetFunc = int(KESTROM_CDECL*)(void* data, int size);
using OutputConfigSetFunc = int(KESTROM_CDECL*)(void* data, int size);

// The plug-in's side of the interface, reached through the pointer its export returns. Members may
// not be reordered, removed or resized, since a plug-in already built has these offsets compiled
// in.
struct OUTPUT_PLUGIN_TABLE {
    std::int32_t typeFlags;
    const char* pluginName;
    const char* fileFilter;
    const char* pluginInfo;
    OutputInitFunc initFunc;            // optional
    OutputExitFunc exitFunc;            // optional
    OutputFunc outputFunc;              // required
    OutputConfigFunc configFunc;        // optional
    // Getting the settings therefore takes two calls: one for the size, then one with a buffer of
    // that size.
    OutputConfigGetFunc configGetFunc;  // optional; (null, 0) returns the size needed
    OutputConfigSetFunc configSetFunc;  // optional; > 0 = accepted
    // Never read, but it must stay: it fills bytes 40 to 103 and so keeps the record at its full
    // size.
    std::int32_t unused40[16];          // never read
};

// Export "GetOutputPluginTable".
using GetOutputPluginTableFunc = OUTPUT_PLUGIN_TABLE*(KESTROM_STDCALL*)();
inline constexpr const char* kGetOutputPluginTableName = "GetOutputPluginTable";

// With 8-byte pointers each offset after the first pointer would move, so a 64-bit build is
// stopped here.
static_assert(sizeof(void*) == 4, "AviUtl plug-ins are 32-bit");

// Nineteen members of 4 bytes each, with no padding: 19 * 4 = 76.
static_assert(sizeof(OUTPUT_INFO) == 76);
static_assert(offsetof(OUTPUT_INFO, typeFlags) == 0);
static_assert(offsetof(OUTPUT_INFO, imageWidth) == 4);
static_assert(offsetof(OUTPUT_INFO, imageHeight) == 8);
static_assert(offsetof(OUTPUT_INFO, frameRateBase) == 12);
static_assert(offsetof(OUTPUT_INFO, frameRateScale) == 16);
static_assert(offsetof(OUTPUT_INFO, frameCount) == 20);
static_assert(offsetof(OUTPUT_INFO, imageFrameSize) == 24);
static_assert(offsetof(OUTPUT_INFO, audioSampleRate) == 28);
static_assert(offsetof(OUTPUT_INFO, audioChannel) == 32);
static_assert(offsetof(OUTPUT_INFO, audioSampleCount) == 36);
static_assert(offsetof(OUTPUT_INFO, audioSampleSize) == 40);
static_assert(offsetof(OUTPUT_INFO, savePath) == 44);
// The callbacks follow twelve 4-byte members, hence 12 * 4 = 48.
static_assert(offsetof(OUTPUT_INFO, getVideo) == 48);
static_assert(offsetof(OUTPUT_INFO, getAudio) == 52);
static_assert(offsetof(OUTPUT_INFO, isAbort) == 56);
static_assert(offsetof(OUTPUT_INFO, restTimeDisp) == 60);
static_assert(offsetof(OUTPUT_INFO, getFlag) == 64);
static_assert(offsetof(OUTPUT_INFO, updatePreview) == 68);
static_assert(offsetof(OUTPUT_INFO, getVideoEx) == 72);

// Ten 4-byte members and the 64 unused bytes: 40 + 64 = 104.
static_assert(sizeof(OUTPUT_PLUGIN_TABLE) == 104);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, typeFlags) == 0);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, pluginName) == 4);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, fileFilter) == 8);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, pluginInfo) == 12);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, initFunc) == 16);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, exitFunc) == 20);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, outputFunc) == 24);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, configFunc) == 28);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, configGetFunc) == 32);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, configSetFunc) == 36);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, unused40) == 40);

}  // namespace kestrom::aviutl::plugins::abi
