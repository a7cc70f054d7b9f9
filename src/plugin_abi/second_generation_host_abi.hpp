#pragma once

// What a second-generation plug-in (.aui2, .auo2: 64-bit DLLs, UTF-16 texts)
// exports for its set-up, and the handles the host gives it. One calling
// convention (Microsoft x64) in both directions; natural alignment.

#include <cstddef>
#include <cstdint>

namespace kestrom::aviutl::plugins::abi2 {

// A bool result as the plug-in returns it: the 1-byte C++ bool, of which only
// the low byte of the result register is defined. Read as a byte and tested
// for non-zero, so a plug-in leaving a stray value in it still counts.
using PluginBool = std::uint8_t;

// The host version the library claims toward plug-ins: RequiredVersion
// above it is refused, InitializePlugin receives it. The records here
// (tracks, time to frame, filters and packages) are those of this version;
// the SDK's samples ask for 2003300, recent packages for 2005000.
inline constexpr std::uint32_t kHostVersion = 2005000;

struct LOG_HANDLE;
using LogFunc = void (*)(LOG_HANDLE* self, const wchar_t* message);

// Host owned, alive while the plug-in is loaded. Messages are at most 1024
// characters.
struct LOG_HANDLE {
    LogFunc log;
    LogFunc info;
    LogFunc warn;
    LogFunc error;
    LogFunc verbose;
};

struct FONT_INFO {
    const wchar_t* name;
    float size;
};

struct CONFIG_HANDLE;
using TranslateFunc = const wchar_t* (*)(CONFIG_HANDLE* self, const wchar_t* text);
using GetLanguageTextFunc = const wchar_t* (*)(CONFIG_HANDLE* self, const wchar_t* section, const wchar_t* text);
using GetFontInfoFunc = FONT_INFO* (*)(CONFIG_HANDLE* self, const char* key);
using GetColorCodeFunc = int (*)(CONFIG_HANDLE* self, const char* key);
using GetLayoutSizeFunc = int (*)(CONFIG_HANDLE* self, const char* key);
using GetColorCodeIndexFunc = int (*)(CONFIG_HANDLE* self, const char* key, int index);

// Host owned, alive while the plug-in is loaded.
struct CONFIG_HANDLE {
    const wchar_t* app_data_path;
    TranslateFunc translate;
    GetLanguageTextFunc get_language_text;
    GetFontInfoFunc get_font_info;
    GetColorCodeFunc get_color_code;
    GetLayoutSizeFunc get_layout_size;
    GetColorCodeIndexFunc get_color_code_index;
};

// The set-up exports, every one optional; in calling order.
using RequiredVersionFunc = std::uint32_t (*)();
using InitializeLoggerFunc = void (*)(LOG_HANDLE* logger);
using InitializeConfigFunc = void (*)(CONFIG_HANDLE* config);
using InitializePluginFunc = PluginBool (*)(std::uint32_t hostVersion);
using UninitializePluginFunc = void (*)();

inline constexpr const char* kRequiredVersionName = "RequiredVersion";
inline constexpr const char* kInitializeLoggerName = "InitializeLogger";
inline constexpr const char* kInitializeConfigName = "InitializeConfig";
inline constexpr const char* kInitializePluginName = "InitializePlugin";
inline constexpr const char* kUninitializePluginName = "UninitializePlugin";

static_assert(sizeof(void*) == 8, "second-generation plug-ins are 64-bit");
static_assert(sizeof(wchar_t) == 2, "second-generation texts are UTF-16");
static_assert(sizeof(PluginBool) == 1 && sizeof(bool) == 1);

static_assert(sizeof(LOG_HANDLE) == 40);
static_assert(offsetof(LOG_HANDLE, log) == 0);
static_assert(offsetof(LOG_HANDLE, info) == 8);
static_assert(offsetof(LOG_HANDLE, warn) == 16);
static_assert(offsetof(LOG_HANDLE, error) == 24);
static_assert(offsetof(LOG_HANDLE, verbose) == 32);

static_assert(sizeof(FONT_INFO) == 16);
static_assert(offsetof(FONT_INFO, name) == 0);
static_assert(offsetof(FONT_INFO, size) == 8);

static_assert(sizeof(CONFIG_HANDLE) == 56);
static_assert(offsetof(CONFIG_HANDLE, app_data_path) == 0);
static_assert(offsetof(CONFIG_HANDLE, translate) == 8);
static_assert(offsetof(CONFIG_HANDLE, get_language_text) == 16);
static_assert(offsetof(CONFIG_HANDLE, get_font_info) == 24);
static_assert(offsetof(CONFIG_HANDLE, get_color_code) == 32);
static_assert(offsetof(CONFIG_HANDLE, get_layout_size) == 40);
static_assert(offsetof(CONFIG_HANDLE, get_color_code_index) == 48);

}  // namespace kestrom::aviutl::plugins::abi2
