#pragma once

// The records through which the library drives an input plug-in (.aui).
// Layouts are fixed by the plug-ins' binary interface: 32-bit, packed as the
// natural alignment of 4-byte members gives them.

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>

#include <cstddef>
#include <cstdint>

#include "plugin_abi/calling_convention.hpp"

namespace kestrom::aviutl::plugins::abi {

inline constexpr std::int32_t kInputTypeVideo = 1;
inline constexpr std::int32_t kInputTypeAudio = 2;

// Handle of one open media file, owned by the plug-in.
using INPUT_HANDLE = void*;

// Description of an open media file, filled by infoGetFunc.
struct INPUT_INFO {
    std::int32_t typeFlags;           // bit 1 video, bit 2 audio
    std::int32_t frameRateBase;
    std::int32_t frameRateScale;
    std::int32_t frameCount;
    BITMAPINFOHEADER* imageFormat;    // palette or masks may follow
    std::int32_t imageFormatSize;     // bytes at imageFormat
    std::int32_t audioSampleCount;    // source samples
    WAVEFORMATEX* audioFormat;
    std::int32_t unused32;            // never read
    std::uint32_t codecHandler;       // FOURCC; 0 = none
    std::int32_t unused40[7];         // never read
};

using InputInitFunc = int(KESTROM_CDECL*)();
using InputExitFunc = int(KESTROM_CDECL*)();
using InputOpenFunc = INPUT_HANDLE(KESTROM_CDECL*)(const char* file);
using InputCloseFunc = int(KESTROM_CDECL*)(INPUT_HANDLE handle);
using InputInfoGetFunc = int(KESTROM_CDECL*)(INPUT_HANDLE handle, INPUT_INFO* info);
using InputReadVideoFunc = int(KESTROM_CDECL*)(INPUT_HANDLE handle, int frame, void* buffer);
using InputReadAudioFunc = int(KESTROM_CDECL*)(INPUT_HANDLE handle, int start, int length, void* buffer);
using InputConfigFunc = int(KESTROM_CDECL*)(HWND parent, HINSTANCE module);
// Non-zero when `frame` is a key frame (decodes without the frames before it).
using InputIsKeyFrameFunc = int(KESTROM_CDECL*)(INPUT_HANDLE handle, int frame);

// The plug-in's function table, owned by the plug-in and valid while its DLL
// is loaded.
struct INPUT_PLUGIN_TABLE {
    std::int32_t typeFlags;           // bit 1 video, bit 2 audio
    const char* pluginName;           // ANSI
    const char* fileFilter;           // ANSI texts, each NUL-terminated, ended by an empty text
    const char* pluginInfo;           // ANSI
    InputInitFunc initFunc;           // optional
    InputExitFunc exitFunc;           // optional
    InputOpenFunc openFunc;           // required
    InputCloseFunc closeFunc;         // required
    InputInfoGetFunc infoGetFunc;     // required
    InputReadVideoFunc readVideoFunc;
    InputReadAudioFunc readAudioFunc;
    InputIsKeyFrameFunc isKeyFrameFunc;  // optional; plug-ins built with the editor's SDK may set it
    InputConfigFunc configFunc;       // optional
    std::int32_t unused52[16];        // never read
};

// Export "GetInputPluginTable".
using GetInputPluginTableFunc = INPUT_PLUGIN_TABLE*(KESTROM_STDCALL*)();
inline constexpr const char* kGetInputPluginTableName = "GetInputPluginTable";

static_assert(sizeof(void*) == 4, "AviUtl plug-ins are 32-bit");

static_assert(sizeof(INPUT_INFO) == 68);
static_assert(offsetof(INPUT_INFO, typeFlags) == 0);
static_assert(offsetof(INPUT_INFO, frameRateBase) == 4);
static_assert(offsetof(INPUT_INFO, frameRateScale) == 8);
static_assert(offsetof(INPUT_INFO, frameCount) == 12);
static_assert(offsetof(INPUT_INFO, imageFormat) == 16);
static_assert(offsetof(INPUT_INFO, imageFormatSize) == 20);
static_assert(offsetof(INPUT_INFO, audioSampleCount) == 24);
static_assert(offsetof(INPUT_INFO, audioFormat) == 28);
static_assert(offsetof(INPUT_INFO, unused32) == 32);
static_assert(offsetof(INPUT_INFO, codecHandler) == 36);
static_assert(offsetof(INPUT_INFO, unused40) == 40);

static_assert(sizeof(INPUT_PLUGIN_TABLE) == 116);
static_assert(offsetof(INPUT_PLUGIN_TABLE, typeFlags) == 0);
static_assert(offsetof(INPUT_PLUGIN_TABLE, pluginName) == 4);
static_assert(offsetof(INPUT_PLUGIN_TABLE, fileFilter) == 8);
static_assert(offsetof(INPUT_PLUGIN_TABLE, pluginInfo) == 12);
static_assert(offsetof(INPUT_PLUGIN_TABLE, initFunc) == 16);
static_assert(offsetof(INPUT_PLUGIN_TABLE, exitFunc) == 20);
static_assert(offsetof(INPUT_PLUGIN_TABLE, openFunc) == 24);
static_assert(offsetof(INPUT_PLUGIN_TABLE, closeFunc) == 28);
static_assert(offsetof(INPUT_PLUGIN_TABLE, infoGetFunc) == 32);
static_assert(offsetof(INPUT_PLUGIN_TABLE, readVideoFunc) == 36);
static_assert(offsetof(INPUT_PLUGIN_TABLE, readAudioFunc) == 40);
static_assert(offsetof(INPUT_PLUGIN_TABLE, isKeyFrameFunc) == 44);
static_assert(offsetof(INPUT_PLUGIN_TABLE, configFunc) == 48);
static_assert(offsetof(INPUT_PLUGIN_TABLE, unused52) == 52);

}  // namespace kestrom::aviutl::plugins::abi
