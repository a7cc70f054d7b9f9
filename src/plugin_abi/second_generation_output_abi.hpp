#pragma once

// The records through which the library drives a second-generation output
// plug-in (.auo2): a 64-bit DLL exporting GetOutputPluginTable, UTF-16
// texts, 1-byte bool results. The callbacks carry no context argument.

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "plugin_abi/second_generation_host_abi.hpp"

namespace kestrom::aviutl::plugins::abi2 {

// OUTPUT_PLUGIN_TABLE flag.
inline constexpr std::int32_t kOutputPluginVideo = 1;
inline constexpr std::int32_t kOutputPluginAudio = 2;
inline constexpr std::int32_t kOutputPluginStillImage = 4;      // a one-frame job
inline constexpr std::int32_t kOutputPluginProjectConfig = 8;   // the project-configuration entries are there

// OUTPUT_INFO flag.
inline constexpr std::int32_t kOutputInfoVideo = 1;
inline constexpr std::int32_t kOutputInfoAudio = 2;

// func_get_video formats: 0 is 24-bit BGR bottom-up with rows padded to 4
// bytes; the FOURCCs of the input side otherwise.
inline constexpr std::uint32_t kOutputVideoBgr = 0;
// func_get_audio formats.
inline constexpr std::uint32_t kOutputAudioPcm16 = 1;
inline constexpr std::uint32_t kOutputAudioFloat = 3;

using GetVideoFunc = void* (*)(int frame, std::uint32_t format);
using GetAudioFunc = void* (*)(int start, int length, int* readed, std::uint32_t format);
using IsAbortFunc = PluginBool (*)();
using RestTimeDispFunc = void (*)(int now, int total);
using SetBufferSizeFunc = void (*)(int videoFrames, int audioBlocks);

// One job, the host's, valid during func_output.
struct OUTPUT_INFO {
    std::int32_t flag;
    std::int32_t w;
    std::int32_t h;
    std::int32_t rate;
    std::int32_t scale;
    std::int32_t n;
    std::int32_t audio_rate;
    std::int32_t audio_ch;
    std::int32_t audio_n;
    const wchar_t* savefile;
    GetVideoFunc func_get_video;
    GetAudioFunc func_get_audio;
    IsAbortFunc func_is_abort;
    RestTimeDispFunc func_rest_time_disp;
    SetBufferSizeFunc func_set_buffer_size;
};

// The project's keys and values for a plug-in with kOutputPluginProjectConfig.
// Keys and string values are UTF-8.
struct PROJECT_FILE {
    const char* (*get_param_string)(const char* key);                         // null if unset
    void (*set_param_string)(const char* key, const char* value);
    PluginBool (*get_param_binary)(const char* key, void* data, int size);    // fails unless size is the stored size
    void (*set_param_binary)(const char* key, const void* data, int size);    // at most 4096 bytes
    void (*clear_params)();
    const wchar_t* (*get_project_file_path)();                                 // may be null
};

using OutputFunc = PluginBool (*)(OUTPUT_INFO* info);
using OutputConfigFunc = PluginBool (*)(HWND owner, HINSTANCE dll);
using OutputGetConfigTextFunc = const wchar_t* (*)();
using OutputProjectConfigFunc = PluginBool (*)(PROJECT_FILE* project);

// The plug-in's table, plug-in owned. Tables of older SDKs end after
// func_get_config_text (kOutputTableShortSize bytes): the project entries are
// read only with kOutputPluginProjectConfig.
struct OUTPUT_PLUGIN_TABLE {
    std::int32_t flag;
    const wchar_t* name;
    const wchar_t* filefilter;
    const wchar_t* information;
    OutputFunc func_output;
    OutputConfigFunc func_config;                    // null: no dialog
    OutputGetConfigTextFunc func_get_config_text;    // null: no summary
    OutputProjectConfigFunc func_load_project_config;
    OutputProjectConfigFunc func_save_project_config;
};

inline constexpr std::size_t kOutputTableShortSize = 56;

using GetOutputPluginTableFunc = OUTPUT_PLUGIN_TABLE* (*)();
inline constexpr const char* kGetOutputPluginTableName = "GetOutputPluginTable";

static_assert(sizeof(OUTPUT_INFO) == 88);
static_assert(offsetof(OUTPUT_INFO, flag) == 0);
static_assert(offsetof(OUTPUT_INFO, w) == 4);
static_assert(offsetof(OUTPUT_INFO, h) == 8);
static_assert(offsetof(OUTPUT_INFO, rate) == 12);
static_assert(offsetof(OUTPUT_INFO, scale) == 16);
static_assert(offsetof(OUTPUT_INFO, n) == 20);
static_assert(offsetof(OUTPUT_INFO, audio_rate) == 24);
static_assert(offsetof(OUTPUT_INFO, audio_ch) == 28);
static_assert(offsetof(OUTPUT_INFO, audio_n) == 32);
static_assert(offsetof(OUTPUT_INFO, savefile) == 40);
static_assert(offsetof(OUTPUT_INFO, func_get_video) == 48);
static_assert(offsetof(OUTPUT_INFO, func_get_audio) == 56);
static_assert(offsetof(OUTPUT_INFO, func_is_abort) == 64);
static_assert(offsetof(OUTPUT_INFO, func_rest_time_disp) == 72);
static_assert(offsetof(OUTPUT_INFO, func_set_buffer_size) == 80);

static_assert(sizeof(PROJECT_FILE) == 48);
static_assert(offsetof(PROJECT_FILE, get_param_string) == 0);
static_assert(offsetof(PROJECT_FILE, set_param_string) == 8);
static_assert(offsetof(PROJECT_FILE, get_param_binary) == 16);
static_assert(offsetof(PROJECT_FILE, set_param_binary) == 24);
static_assert(offsetof(PROJECT_FILE, clear_params) == 32);
static_assert(offsetof(PROJECT_FILE, get_project_file_path) == 40);

static_assert(sizeof(OUTPUT_PLUGIN_TABLE) == 72);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, flag) == 0);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, name) == 8);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, filefilter) == 16);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, information) == 24);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, func_output) == 32);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, func_config) == 40);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, func_get_config_text) == 48);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, func_load_project_config) == 56);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, func_save_project_config) == 64);
static_assert(offsetof(OUTPUT_PLUGIN_TABLE, func_load_project_config) == kOutputTableShortSize);

}  // namespace kestrom::aviutl::plugins::abi2
