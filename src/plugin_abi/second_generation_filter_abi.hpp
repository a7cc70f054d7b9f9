#pragma once

// The records through which the library drives a second-generation filter
// (.auf2, or a filter table a .aux2 package registers): a 64-bit table of
// texts, setting items and processing entries; the per-call records the host
// fills; natural alignment, Microsoft x64 calls, UTF-16 texts, 1-byte bools.

#include <cstddef>
#include <cstdint>

#include "plugin_abi/second_generation_host_abi.hpp"

namespace kestrom::aviutl::plugins::abi2 {

// ---------------------------------------------------------------------------
// Values handed to and from the filter.

struct PIXEL_RGBA {
    std::uint8_t r, g, b, a;
};

struct SCENE_INFO {
    std::int32_t width, height;
    std::int32_t rate, scale;
    std::int32_t sample_rate;
};

struct OBJECT_INFO {
    std::int64_t id;             // the drawn object, unique in a run
    std::int32_t frame, frame_total;
    double time, time_total;     // seconds
    std::int32_t width, height;  // the current image's size
    std::int64_t sample_index, sample_total;
    std::int32_t sample_num, channel_num;
    std::int64_t effect_id;      // this effect instance
    std::int32_t flag;           // kObjectInfoFilterObject: running as a filter object
    std::int32_t layer;
    std::int32_t index, num;     // per-object index and count (num 1: single)
    std::int32_t frame_s, frame_e;
    std::int32_t effect_layer;
};
inline constexpr std::int32_t kObjectInfoFilterObject = 1;

// Written by the filter relative to the output item; the library ignores it.
struct OBJECT_IMAGE_PARAM {
    float x, y, z;
    float rx, ry, rz;
    float sx, sy, sz;
    float cx, cy, cz;
    float alpha;
};

struct OBJECT_AUDIO_PARAM {
    float vol_l, vol_r;
};

struct EFFECT_ITEM_PARAM {
    const wchar_t* name;
    const char* value;
};

// ---------------------------------------------------------------------------
// Setting items. Every item begins with its type text and name; the type
// text alone tells the layouts apart (a C++ default initialiser writes it).

struct FILTER_ITEM_HEAD {
    const wchar_t* type;
    const wchar_t* name;
};

// "track2"
struct FILTER_ITEM_TRACK {
    const wchar_t* type;
    const wchar_t* name;
    double value, s, e, step;
    const wchar_t* zero_display;  // text shown at 0, or null
    double slider_ratio;
};

// "track", the form before track2
struct FILTER_ITEM_TRACK_LEGACY {
    const wchar_t* type;
    const wchar_t* name;
    double value, s, e, step;
};

// "trackgroup": 2 or 3 tracks, ended by null
struct FILTER_ITEM_TRACK_GROUP {
    const wchar_t* type;
    const wchar_t* name;
    FILTER_ITEM_HEAD** tracks;
};

// "check", "checksection" (legacy) and "checksection2" (with multi_section)
struct FILTER_ITEM_CHECK {
    const wchar_t* type;
    const wchar_t* name;
    bool value;
    bool multi_section;  // checksection2 only
};

// "color": 0xRRGGBB (read as bytes b, g, r, x)
struct FILTER_ITEM_COLOR {
    const wchar_t* type;
    const wchar_t* name;
    std::int32_t value;
};

struct FILTER_ITEM_SELECT_ITEM {
    const wchar_t* name;  // null ends the list
    std::int32_t value;
};

// "select": value is the chosen item's value, not its index
struct FILTER_ITEM_SELECT {
    const wchar_t* type;
    const wchar_t* name;
    std::int32_t value;
    FILTER_ITEM_SELECT_ITEM* list;
};

// "file": the host swaps the value pointer
struct FILTER_ITEM_FILE {
    const wchar_t* type;
    const wchar_t* name;
    const wchar_t* value;
    const wchar_t* filefilter;  // label\0pattern\0 ... \0
};

// "string", "text", "folder": the host swaps the value pointer
struct FILTER_ITEM_STRING {
    const wchar_t* type;
    const wchar_t* name;
    const wchar_t* value;
};

// "data": value points at the current block of `size` bytes (host written);
// the default block follows at 28 or 32 by its alignment, and the value
// pointer points at it when the plug-in constructs the item.
struct FILTER_ITEM_DATA {
    const wchar_t* type;
    const wchar_t* name;
    void* value;
    std::int32_t size;
};
inline constexpr std::int32_t kFilterDataLimit = 16 * 1024;

// "group": the following items up to one with an empty name
struct FILTER_ITEM_GROUP {
    const wchar_t* type;
    const wchar_t* name;
    bool default_visible;
};

struct EDIT_SECTION;
using ButtonCallbackFunc = void (*)(EDIT_SECTION* edit);

// "button"
struct FILTER_ITEM_BUTTON {
    const wchar_t* type;
    const wchar_t* name;
    ButtonCallbackFunc callback;
};

// "separator": a heading; the head alone.

// An edit section: its info record and 78 functions. The library hands out
// one whose info is null and every function answers nothing (0, null,
// false): filters only read through it, and there is no project to read.
inline constexpr std::size_t kEditSectionFunctionCount = 78;
struct EDIT_SECTION {
    void* info;
    void* functions[kEditSectionFunctionCount];
};

// ---------------------------------------------------------------------------
// Processing records (host owned, valid during the call).

struct FILTER_PROC_VIDEO;
using GetImageDataFunc = PluginBool (*)(PIXEL_RGBA* buffer);
using SetImageDataFunc = PluginBool (*)(const PIXEL_RGBA* buffer, int width, int height);
using GetTextureFunc = void* (*)();
using GetOutputImageParamFunc = PluginBool (*)(void* object, double offset, OBJECT_IMAGE_PARAM* out, int size);
using GetImageObjectFunc = void* (*)(int layer, double offset);
// The drawing, resource and shader entries. Each answers false or null
// without touching its arguments (but the out parameters of
// get_image_resource_size), so one signature per result type serves all.
using DrawFalseFunc = PluginBool (*)();
using DrawNullFunc = void* (*)();
using SetDefaultAnchorFunc = void (*)(int width, int height);
using GetResourceSizeFunc = PluginBool (*)(const wchar_t* resource, int* width, int* height);
using SetFilterItemDataSizeFunc = PluginBool (*)(void* item, int size);

struct FILTER_PROC_VIDEO {
    const SCENE_INFO* scene;
    const OBJECT_INFO* object;
    GetImageDataFunc get_image_data;
    SetImageDataFunc set_image_data;
    GetTextureFunc get_image_texture2d;
    GetTextureFunc get_framebuffer_texture2d;
    EDIT_SECTION* edit;
    OBJECT_IMAGE_PARAM* param;
    GetOutputImageParamFunc get_output_image_param;
    GetImageObjectFunc get_image_object;
    DrawFalseFunc draw_image;
    DrawFalseFunc draw_poly;
    SetDefaultAnchorFunc set_default_anchor;
    DrawFalseFunc set_blend_mode;
    DrawFalseFunc set_material_shine;
    DrawFalseFunc set_sampler_mode;
    DrawFalseFunc set_culling_state;
    DrawFalseFunc set_billboard_mode;
    DrawFalseFunc create_image_resource;
    DrawNullFunc get_image_resource_texture2d;
    DrawFalseFunc copy_image_resource;
    DrawFalseFunc clear_image_resource;
    DrawFalseFunc draw_image_to_resource;
    DrawFalseFunc draw_poly_to_resource;
    DrawFalseFunc exec_pixelshader_file;
    DrawFalseFunc exec_computeshader_file;
    DrawNullFunc get_blend_state;
    DrawNullFunc get_sampler_state;
    DrawFalseFunc exec_pixelshader_data;
    DrawFalseFunc exec_computeshader_data;
    GetResourceSizeFunc get_image_resource_size;
    DrawFalseFunc get_image_resource_data;
    DrawFalseFunc set_image_resource_data;
    DrawNullFunc deprecated_get_font;
    SetFilterItemDataSizeFunc set_filter_item_data_size;
    void* userdata;
    DrawFalseFunc release_image_resource;
    DrawFalseFunc exec_effect;
};

using GetSampleDataFunc = void (*)(float* buffer, int channel);
using SetSampleDataFunc = void (*)(const float* buffer, int channel);
using GetOutputAudioParamFunc = PluginBool (*)(void* object, double offset, OBJECT_AUDIO_PARAM* out, int size);
using GetAudioObjectFunc = void* (*)(int layer, double offset);

struct FILTER_PROC_AUDIO {
    const SCENE_INFO* scene;
    const OBJECT_INFO* object;
    GetSampleDataFunc get_sample_data;
    SetSampleDataFunc set_sample_data;
    EDIT_SECTION* edit;
    OBJECT_AUDIO_PARAM* param;
    GetOutputAudioParamFunc get_output_audio_param;
    GetAudioObjectFunc get_audio_object;
    SetFilterItemDataSizeFunc set_filter_item_data_size;
    void* userdata;
};

// ---------------------------------------------------------------------------
// The table.

using FilterProcVideoFunc = PluginBool (*)(FILTER_PROC_VIDEO* video);
using FilterProcAudioFunc = PluginBool (*)(FILTER_PROC_AUDIO* audio);
using FilterCreateFunc = void* (*)(std::int64_t effect_id);
using FilterDestroyFunc = void (*)(std::int64_t effect_id, void* userdata);

inline constexpr std::int32_t kFilterVideo = 1;
inline constexpr std::int32_t kFilterAudio = 2;
inline constexpr std::int32_t kFilterInput = 4;     // a media object: makes the image or sound
inline constexpr std::int32_t kFilterObject = 8;    // usable as a filter object: size fixed there
inline constexpr std::int32_t kFilterUserdata = 16; // func_create / func_destroy exist

// Tables of SDKs before 2026/7/25 end after func_proc_audio
// (kFilterTableShortSize bytes): func_create and func_destroy are read only
// with kFilterUserdata.
struct FILTER_PLUGIN_TABLE {
    std::int32_t flag;
    const wchar_t* name;
    const wchar_t* label;        // null: the default category
    const wchar_t* information;
    void** items;                // FILTER_ITEM_* pointers, ended by null
    FilterProcVideoFunc func_proc_video;
    FilterProcAudioFunc func_proc_audio;
    FilterCreateFunc func_create;
    FilterDestroyFunc func_destroy;
};
inline constexpr std::size_t kFilterTableShortSize = 56;

using GetFilterPluginTableFunc = FILTER_PLUGIN_TABLE* (*)();
inline constexpr const char* kGetFilterPluginTableName = "GetFilterPluginTable";

// ---------------------------------------------------------------------------
// Layouts, as measured from the SDK's headers.

static_assert(sizeof(PIXEL_RGBA) == 4);
static_assert(offsetof(PIXEL_RGBA, r) == 0 && offsetof(PIXEL_RGBA, g) == 1);
static_assert(offsetof(PIXEL_RGBA, b) == 2 && offsetof(PIXEL_RGBA, a) == 3);

static_assert(sizeof(SCENE_INFO) == 20);
static_assert(offsetof(SCENE_INFO, width) == 0 && offsetof(SCENE_INFO, height) == 4);
static_assert(offsetof(SCENE_INFO, rate) == 8 && offsetof(SCENE_INFO, scale) == 12);
static_assert(offsetof(SCENE_INFO, sample_rate) == 16);

static_assert(sizeof(OBJECT_INFO) == 104);
static_assert(offsetof(OBJECT_INFO, id) == 0);
static_assert(offsetof(OBJECT_INFO, frame) == 8 && offsetof(OBJECT_INFO, frame_total) == 12);
static_assert(offsetof(OBJECT_INFO, time) == 16 && offsetof(OBJECT_INFO, time_total) == 24);
static_assert(offsetof(OBJECT_INFO, width) == 32 && offsetof(OBJECT_INFO, height) == 36);
static_assert(offsetof(OBJECT_INFO, sample_index) == 40 && offsetof(OBJECT_INFO, sample_total) == 48);
static_assert(offsetof(OBJECT_INFO, sample_num) == 56 && offsetof(OBJECT_INFO, channel_num) == 60);
static_assert(offsetof(OBJECT_INFO, effect_id) == 64);
static_assert(offsetof(OBJECT_INFO, flag) == 72 && offsetof(OBJECT_INFO, layer) == 76);
static_assert(offsetof(OBJECT_INFO, index) == 80 && offsetof(OBJECT_INFO, num) == 84);
static_assert(offsetof(OBJECT_INFO, frame_s) == 88 && offsetof(OBJECT_INFO, frame_e) == 92);
static_assert(offsetof(OBJECT_INFO, effect_layer) == 96);

static_assert(sizeof(OBJECT_IMAGE_PARAM) == 52);
static_assert(offsetof(OBJECT_IMAGE_PARAM, rx) == 12 && offsetof(OBJECT_IMAGE_PARAM, sx) == 24);
static_assert(offsetof(OBJECT_IMAGE_PARAM, cx) == 36 && offsetof(OBJECT_IMAGE_PARAM, alpha) == 48);
static_assert(sizeof(OBJECT_AUDIO_PARAM) == 8 && offsetof(OBJECT_AUDIO_PARAM, vol_r) == 4);
static_assert(sizeof(EFFECT_ITEM_PARAM) == 16 && offsetof(EFFECT_ITEM_PARAM, value) == 8);

static_assert(sizeof(FILTER_ITEM_HEAD) == 16 && offsetof(FILTER_ITEM_HEAD, name) == 8);
static_assert(sizeof(FILTER_ITEM_TRACK) == 64);
static_assert(offsetof(FILTER_ITEM_TRACK, value) == 16 && offsetof(FILTER_ITEM_TRACK, s) == 24);
static_assert(offsetof(FILTER_ITEM_TRACK, e) == 32 && offsetof(FILTER_ITEM_TRACK, step) == 40);
static_assert(offsetof(FILTER_ITEM_TRACK, zero_display) == 48 && offsetof(FILTER_ITEM_TRACK, slider_ratio) == 56);
static_assert(sizeof(FILTER_ITEM_TRACK_LEGACY) == 48);
static_assert(offsetof(FILTER_ITEM_TRACK_LEGACY, value) == 16 && offsetof(FILTER_ITEM_TRACK_LEGACY, step) == 40);
static_assert(sizeof(FILTER_ITEM_TRACK_GROUP) == 24 && offsetof(FILTER_ITEM_TRACK_GROUP, tracks) == 16);
static_assert(sizeof(FILTER_ITEM_CHECK) == 24);
static_assert(offsetof(FILTER_ITEM_CHECK, value) == 16 && offsetof(FILTER_ITEM_CHECK, multi_section) == 17);
static_assert(sizeof(FILTER_ITEM_COLOR) == 24 && offsetof(FILTER_ITEM_COLOR, value) == 16);
static_assert(sizeof(FILTER_ITEM_SELECT_ITEM) == 16 && offsetof(FILTER_ITEM_SELECT_ITEM, value) == 8);
static_assert(sizeof(FILTER_ITEM_SELECT) == 32);
static_assert(offsetof(FILTER_ITEM_SELECT, value) == 16 && offsetof(FILTER_ITEM_SELECT, list) == 24);
static_assert(sizeof(FILTER_ITEM_FILE) == 32);
static_assert(offsetof(FILTER_ITEM_FILE, value) == 16 && offsetof(FILTER_ITEM_FILE, filefilter) == 24);
static_assert(sizeof(FILTER_ITEM_STRING) == 24 && offsetof(FILTER_ITEM_STRING, value) == 16);
static_assert(offsetof(FILTER_ITEM_DATA, value) == 16 && offsetof(FILTER_ITEM_DATA, size) == 24);
static_assert(sizeof(FILTER_ITEM_GROUP) == 24 && offsetof(FILTER_ITEM_GROUP, default_visible) == 16);
static_assert(sizeof(FILTER_ITEM_BUTTON) == 24 && offsetof(FILTER_ITEM_BUTTON, callback) == 16);
static_assert(sizeof(EDIT_SECTION) == 632);

static_assert(sizeof(FILTER_PROC_VIDEO) == 304);
static_assert(offsetof(FILTER_PROC_VIDEO, scene) == 0 && offsetof(FILTER_PROC_VIDEO, object) == 8);
static_assert(offsetof(FILTER_PROC_VIDEO, get_image_data) == 16 && offsetof(FILTER_PROC_VIDEO, set_image_data) == 24);
static_assert(offsetof(FILTER_PROC_VIDEO, get_image_texture2d) == 32);
static_assert(offsetof(FILTER_PROC_VIDEO, get_framebuffer_texture2d) == 40);
static_assert(offsetof(FILTER_PROC_VIDEO, edit) == 48 && offsetof(FILTER_PROC_VIDEO, param) == 56);
static_assert(offsetof(FILTER_PROC_VIDEO, get_output_image_param) == 64);
static_assert(offsetof(FILTER_PROC_VIDEO, get_image_object) == 72);
static_assert(offsetof(FILTER_PROC_VIDEO, draw_image) == 80 && offsetof(FILTER_PROC_VIDEO, draw_poly) == 88);
static_assert(offsetof(FILTER_PROC_VIDEO, set_default_anchor) == 96);
static_assert(offsetof(FILTER_PROC_VIDEO, set_blend_mode) == 104);
static_assert(offsetof(FILTER_PROC_VIDEO, set_material_shine) == 112);
static_assert(offsetof(FILTER_PROC_VIDEO, set_sampler_mode) == 120);
static_assert(offsetof(FILTER_PROC_VIDEO, set_culling_state) == 128);
static_assert(offsetof(FILTER_PROC_VIDEO, set_billboard_mode) == 136);
static_assert(offsetof(FILTER_PROC_VIDEO, create_image_resource) == 144);
static_assert(offsetof(FILTER_PROC_VIDEO, get_image_resource_texture2d) == 152);
static_assert(offsetof(FILTER_PROC_VIDEO, copy_image_resource) == 160);
static_assert(offsetof(FILTER_PROC_VIDEO, clear_image_resource) == 168);
static_assert(offsetof(FILTER_PROC_VIDEO, draw_image_to_resource) == 176);
static_assert(offsetof(FILTER_PROC_VIDEO, draw_poly_to_resource) == 184);
static_assert(offsetof(FILTER_PROC_VIDEO, exec_pixelshader_file) == 192);
static_assert(offsetof(FILTER_PROC_VIDEO, exec_computeshader_file) == 200);
static_assert(offsetof(FILTER_PROC_VIDEO, get_blend_state) == 208);
static_assert(offsetof(FILTER_PROC_VIDEO, get_sampler_state) == 216);
static_assert(offsetof(FILTER_PROC_VIDEO, exec_pixelshader_data) == 224);
static_assert(offsetof(FILTER_PROC_VIDEO, exec_computeshader_data) == 232);
static_assert(offsetof(FILTER_PROC_VIDEO, get_image_resource_size) == 240);
static_assert(offsetof(FILTER_PROC_VIDEO, get_image_resource_data) == 248);
static_assert(offsetof(FILTER_PROC_VIDEO, set_image_resource_data) == 256);
static_assert(offsetof(FILTER_PROC_VIDEO, deprecated_get_font) == 264);
static_assert(offsetof(FILTER_PROC_VIDEO, set_filter_item_data_size) == 272);
static_assert(offsetof(FILTER_PROC_VIDEO, userdata) == 280);
static_assert(offsetof(FILTER_PROC_VIDEO, release_image_resource) == 288);
static_assert(offsetof(FILTER_PROC_VIDEO, exec_effect) == 296);

static_assert(sizeof(FILTER_PROC_AUDIO) == 80);
static_assert(offsetof(FILTER_PROC_AUDIO, get_sample_data) == 16 && offsetof(FILTER_PROC_AUDIO, set_sample_data) == 24);
static_assert(offsetof(FILTER_PROC_AUDIO, edit) == 32 && offsetof(FILTER_PROC_AUDIO, param) == 40);
static_assert(offsetof(FILTER_PROC_AUDIO, get_output_audio_param) == 48);
static_assert(offsetof(FILTER_PROC_AUDIO, get_audio_object) == 56);
static_assert(offsetof(FILTER_PROC_AUDIO, set_filter_item_data_size) == 64);
static_assert(offsetof(FILTER_PROC_AUDIO, userdata) == 72);

static_assert(sizeof(FILTER_PLUGIN_TABLE) == 72);
static_assert(offsetof(FILTER_PLUGIN_TABLE, flag) == 0 && offsetof(FILTER_PLUGIN_TABLE, name) == 8);
static_assert(offsetof(FILTER_PLUGIN_TABLE, label) == 16 && offsetof(FILTER_PLUGIN_TABLE, information) == 24);
static_assert(offsetof(FILTER_PLUGIN_TABLE, items) == 32);
static_assert(offsetof(FILTER_PLUGIN_TABLE, func_proc_video) == 40);
static_assert(offsetof(FILTER_PLUGIN_TABLE, func_proc_audio) == 48);
static_assert(offsetof(FILTER_PLUGIN_TABLE, func_create) == kFilterTableShortSize);
static_assert(offsetof(FILTER_PLUGIN_TABLE, func_destroy) == 64);

}  // namespace kestrom::aviutl::plugins::abi2
