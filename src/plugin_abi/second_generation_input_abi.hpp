#pragma once

// The records through which the library drives a second-generation input
// plug-in (.aui2): a 64-bit DLL exporting GetInputPluginTable, UTF-16 texts,
// 1-byte bool results.

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>

#include <cstddef>
#include <cstdint>

#include "plugin_abi/second_generation_host_abi.hpp"
#include "plugin_abi/second_generation_input_codes.hpp"

namespace kestrom::aviutl::plugins::abi2 {

using INPUT_HANDLE = void*;

// Description of an open file, the host's: zeroed before every
// func_info_get. The formats it points to are valid only until the next call
// into the plug-in.
struct INPUT_INFO {
    std::int32_t flag;
    std::int32_t rate;
    std::int32_t scale;
    std::int32_t n;                    // frames
    BITMAPINFOHEADER* format;
    std::int32_t format_size;
    std::int32_t audio_n;              // sample frames
    WAVEFORMATEX* audio_format;
    std::int32_t audio_format_size;
};

using InputOpenFunc = INPUT_HANDLE (*)(const wchar_t* file);
using InputCloseFunc = PluginBool (*)(INPUT_HANDLE handle);
using InputInfoGetFunc = PluginBool (*)(INPUT_HANDLE handle, INPUT_INFO* info);
using InputReadVideoFunc = int (*)(INPUT_HANDLE handle, int frame, void* buffer);
using InputReadAudioFunc = int (*)(INPUT_HANDLE handle, int start, int length, void* buffer);
using InputConfigFunc = PluginBool (*)(HWND owner, HINSTANCE dll);
using InputSetTrackFunc = int (*)(INPUT_HANDLE handle, int type, int index);
using InputTimeToFrameFunc = int (*)(INPUT_HANDLE handle, double seconds);

// The plug-in's table, plug-in owned, valid while the DLL is loaded. Tables
// of SDKs before August 2025 end after func_config (kInputTableShortSize
// bytes): the last two members are read only when their flags say so.
struct INPUT_PLUGIN_TABLE {
    std::int32_t flag;
    const wchar_t* name;
    const wchar_t* filefilter;         // label\0pattern\0 ... \0, ended by an empty text
    const wchar_t* information;        // may be null
    InputOpenFunc func_open;
    InputCloseFunc func_close;
    InputInfoGetFunc func_info_get;
    InputReadVideoFunc func_read_video;
    InputReadAudioFunc func_read_audio;
    InputConfigFunc func_config;       // null: no dialog
    InputSetTrackFunc func_set_track;  // only with kInputPluginMultiTrack
    InputTimeToFrameFunc func_time_to_frame;  // only for files with kInputInfoTimeToFrame
};

inline constexpr std::size_t kInputTableShortSize = 80;

using GetInputPluginTableFunc = INPUT_PLUGIN_TABLE* (*)();
inline constexpr const char* kGetInputPluginTableName = "GetInputPluginTable";

static_assert(sizeof(INPUT_INFO) == 48);
static_assert(offsetof(INPUT_INFO, flag) == 0);
static_assert(offsetof(INPUT_INFO, rate) == 4);
static_assert(offsetof(INPUT_INFO, scale) == 8);
static_assert(offsetof(INPUT_INFO, n) == 12);
static_assert(offsetof(INPUT_INFO, format) == 16);
static_assert(offsetof(INPUT_INFO, format_size) == 24);
static_assert(offsetof(INPUT_INFO, audio_n) == 28);
static_assert(offsetof(INPUT_INFO, audio_format) == 32);
static_assert(offsetof(INPUT_INFO, audio_format_size) == 40);

static_assert(sizeof(INPUT_PLUGIN_TABLE) == 96);
static_assert(offsetof(INPUT_PLUGIN_TABLE, flag) == 0);
static_assert(offsetof(INPUT_PLUGIN_TABLE, name) == 8);
static_assert(offsetof(INPUT_PLUGIN_TABLE, filefilter) == 16);
static_assert(offsetof(INPUT_PLUGIN_TABLE, information) == 24);
static_assert(offsetof(INPUT_PLUGIN_TABLE, func_open) == 32);
static_assert(offsetof(INPUT_PLUGIN_TABLE, func_close) == 40);
static_assert(offsetof(INPUT_PLUGIN_TABLE, func_info_get) == 48);
static_assert(offsetof(INPUT_PLUGIN_TABLE, func_read_video) == 56);
static_assert(offsetof(INPUT_PLUGIN_TABLE, func_read_audio) == 64);
static_assert(offsetof(INPUT_PLUGIN_TABLE, func_config) == 72);
static_assert(offsetof(INPUT_PLUGIN_TABLE, func_set_track) == 80);
static_assert(offsetof(INPUT_PLUGIN_TABLE, func_time_to_frame) == 88);
static_assert(offsetof(INPUT_PLUGIN_TABLE, func_set_track) == kInputTableShortSize);

static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(WAVEFORMATEX) == 18);

}  // namespace kestrom::aviutl::plugins::abi2
