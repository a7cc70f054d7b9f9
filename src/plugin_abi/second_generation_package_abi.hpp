/*
 * Fixes the binary layout of what passes between the host and a package while the package
 * registers itself. The host hands a HOST_APP_TABLE to RegisterPlugin, and the package calls its
 * entries, passing in plug-in tables or its own callbacks. Readers and writers arrive as the same
 * INPUT_PLUGIN_TABLE and OUTPUT_PLUGIN_TABLE records that the stand-alone plug-ins export, so
 * their flag rules hold here too. Nothing is executed in this header: the order and size of the
 * members are the contract, and the assertions at the end stop the build when either changes.
 */
#pragma once

// What a second-generation package (.aux2) exports, and the host table its
// RegisterPlugin gets: one call that registers readers, writers, filters
// and the editor's own extensions (menus, window clients, script modules,
// handlers, listeners, fonts). The table is valid only during that call.
// Microsoft x64 convention; natural alignment; texts UTF-16.

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "plugin_abi/second_generation_host_abi.hpp"
#include "plugin_abi/second_generation_input_abi.hpp"
#include "plugin_abi/second_generation_output_abi.hpp"

namespace kestrom::aviutl::plugins::abi2 {

// Records the library only passes on by address, never reads.
struct FILTER_PLUGIN_TABLE;
// Left incomplete on purpose, like its neighbours: a pointer can be stored and passed on, but
// reading a member or taking the size does not compile.
struct SCRIPT_MODULE_TABLE;
struct EDIT_SECTION;

// The package's own description (GetCommonPluginTable): plug-in owned,
// valid while the DLL is loaded; either text may be null.
struct COMMON_PLUGIN_TABLE {
    // UTF-16 like the other texts; check for null before measuring or copying.
    const wchar_t* name;
    const wchar_t* information;
};

// Handed out by create_edit_handle for later edits of the project: 19
// functions, whose signatures the library does not need: a host without a
// project answers each of them with 0 (false, null), whatever it was given.
using EditHandleEntry = std::intptr_t (*)();
// One argument-less type can stand for differing signatures because in the Microsoft x64
// convention the caller cleans up the stack, so a callee may ignore whatever it was passed. An
// integer, bool or pointer result is read from the same register, so one returned 0 serves for all
// three.
struct EDIT_HANDLE {
    // A package picks a function by its position, so all 19 slots need a callable address; a null
    // slot would crash the package that calls it.
    EditHandleEntry functions[19];
};

using EditSectionCallback = void (*)(EDIT_SECTION* edit);
using ProjectFileCallback = void (*)(PROJECT_FILE* project);
using ConfigMenuCallback = void (*)(HWND owner, HINSTANCE dll);
using ParamCallback = void (*)(void* param);
using FileDropCallback = void (*)(EDIT_SECTION* edit, const wchar_t* file);
using ObjectItemMenuCallback = void (*)(EDIT_SECTION* edit, void* object, int effect, int item);

using SetPluginInformationFunc = void (*)(const wchar_t* information);
using RegisterInputPluginFunc = void (*)(INPUT_PLUGIN_TABLE* table);
using RegisterOutputPluginFunc = void (*)(OUTPUT_PLUGIN_TABLE* table);
using RegisterFilterPluginFunc = void (*)(FILTER_PLUGIN_TABLE* table);
using RegisterScriptModuleFunc = void (*)(SCRIPT_MODULE_TABLE* table);
using RegisterMenuFunc = void (*)(const wchar_t* name, EditSectionCallback callback);
using RegisterWindowClientFunc = void (*)(const wchar_t* name, HWND window);
using CreateEditHandleFunc = EDIT_HANDLE* (*)();
using RegisterProjectHandlerFunc = void (*)(ProjectFileCallback callback);
using RegisterConfigMenuFunc = void (*)(const wchar_t* name, ConfigMenuCallback callback);
using RegisterEditHandlerFunc = void (*)(EditSectionCallback callback);
using RegisterMenuParamFunc = void (*)(const wchar_t* name, void* param, ParamCallback callback);
using RegisterFileDropHandlerFunc = void (*)(const wchar_t* name, const wchar_t* filter, FileDropCallback callback);
// The parameter form's last arguments are not described: the library reads
// none of them.
using RegisterFileDropParamHandlerFunc = void (*)(const wchar_t* name, const wchar_t* filter, void* param,
                                                  void* callback);
using RegisterObjectItemMenuFunc = void (*)(const wchar_t* name, PluginBool flag, ObjectItemMenuCallback callback);
using RegisterObjectItemMenuParamFunc = void (*)(const wchar_t* name, PluginBool flag, void* param, void* callback);
using RegisterScriptModuleNameFunc = void (*)(SCRIPT_MODULE_TABLE* table, const wchar_t* name);
using RegisterFontCollectionFunc = void (*)(void* fontCollection);  // IDWriteFontCollection*
using RegisterEventListenerFunc = void (*)(int eventType, void* param, ParamCallback callback);

// The host's, given to RegisterPlugin; every entry is a callable function.
struct HOST_APP_TABLE {
    // Has to keep its slot although superseded: removing it would move every later entry down by 8
    // bytes, and a package would then call the wrong function.
    SetPluginInformationFunc set_plugin_information;  // superseded by GetCommonPluginTable
    RegisterInputPluginFunc register_input_plugin;
    RegisterOutputPluginFunc register_output_plugin;
    RegisterFilterPluginFunc register_filter_plugin;
    RegisterScriptModuleFunc register_script_module;
    // The import, export, layer, object and edit menu entries share one function type, so the
    // compiler accepts them swapped when the table is filled. The offset checks cover the
    // declaration only, not which function is stored in a slot.
    RegisterMenuFunc register_import_menu;
    RegisterMenuFunc register_export_menu;
    RegisterWindowClientFunc register_window_client;
    // The only entry that returns a value; the others are void, so they cannot report a refused
    // registration to the package through a result.
    CreateEditHandleFunc create_edit_handle;
    RegisterProjectHandlerFunc register_project_load_handler;
    RegisterProjectHandlerFunc register_project_save_handler;
    RegisterMenuFunc register_layer_menu;
    RegisterMenuFunc register_object_menu;
    RegisterConfigMenuFunc register_config_menu;
    RegisterMenuFunc register_edit_menu;
    RegisterEditHandlerFunc register_clear_cache_handler;
    RegisterEditHandlerFunc register_change_scene_handler;
    // In the parameter forms the callback takes a single void* and no EDIT_SECTION*, so it must
    // not be called through the plain form's callback type.
    RegisterMenuParamFunc register_import_menu_param;
    RegisterMenuParamFunc register_export_menu_param;
    RegisterMenuParamFunc register_layer_menu_param;
    RegisterMenuParamFunc register_object_menu_param;
    RegisterMenuParamFunc register_edit_menu_param;
    RegisterFileDropHandlerFunc register_file_drop_handler;
    RegisterFileDropParamHandlerFunc register_file_drop_param_handler;
    // The flag is a one-byte argument, of which only the low byte is defined; test it for non-zero
    // rather than comparing it with 1.
    RegisterObjectItemMenuFunc register_object_item_menu;
    RegisterObjectItemMenuParamFunc register_object_item_menu_param;
    // Takes the table first and the name second, unlike the menu entries, which begin with the
    // name.
    RegisterScriptModuleNameFunc register_script_module_name;
    RegisterFontCollectionFunc register_font_collection;
    RegisterEventListenerFunc register_event_listener;
};

// Counts pointer-sized slots. A new entry at the end needs this number, the literal size and a
// further offset check changed together.
inline constexpr std::size_t kHostAppTableEntries = 29;

using RegisterPluginFunc = void (*)(HOST_APP_TABLE* host);
using GetCommonPluginTableFunc = COMMON_PLUGIN_TABLE* (*)();

// Narrow text, unlike the UTF-16 texts in the records, because GetProcAddress takes export names
// that way; the match is case-sensitive.
inline constexpr const char* kRegisterPluginName = "RegisterPlugin";
inline constexpr const char* kGetCommonPluginTableName = "GetCommonPluginTable";

static_assert(sizeof(COMMON_PLUGIN_TABLE) == 16);
static_assert(offsetof(COMMON_PLUGIN_TABLE, name) == 0);
static_assert(offsetof(COMMON_PLUGIN_TABLE, information) == 8);

// 19 pointers of 8 bytes make 152.
static_assert(sizeof(EDIT_HANDLE) == 152);

static_assert(sizeof(HOST_APP_TABLE) == 232);
// Ties the count to the layout: 29 entries of 8 bytes are 232.
static_assert(sizeof(HOST_APP_TABLE) == kHostAppTableEntries * sizeof(void*));
// The size alone would not notice two entries changing places, so each offset is pinned as well.
// An offset divided by 8 gives the slot: register_event_listener at 224 is slot 28, the last of 29
// counted from 0.
static_assert(offsetof(HOST_APP_TABLE, set_plugin_information) == 0);
static_assert(offsetof(HOST_APP_TABLE, register_input_plugin) == 8);
static_assert(offsetof(HOST_APP_TABLE, register_output_plugin) == 16);
static_assert(offsetof(HOST_APP_TABLE, register_filter_plugin) == 24);
static_assert(offsetof(HOST_APP_TABLE, register_script_module) == 32);
static_assert(offsetof(HOST_APP_TABLE, register_import_menu) == 40);
static_assert(offsetof(HOST_APP_TABLE, register_export_menu) == 48);
static_assert(offsetof(HOST_APP_TABLE, register_window_client) == 56);
static_assert(offsetof(HOST_APP_TABLE, create_edit_handle) == 64);
static_assert(offsetof(HOST_APP_TABLE, register_project_load_handler) == 72);
static_assert(offsetof(HOST_APP_TABLE, register_project_save_handler) == 80);
static_assert(offsetof(HOST_APP_TABLE, register_layer_menu) == 88);
static_assert(offsetof(HOST_APP_TABLE, register_object_menu) == 96);
static_assert(offsetof(HOST_APP_TABLE, register_config_menu) == 104);
static_assert(offsetof(HOST_APP_TABLE, register_edit_menu) == 112);
static_assert(offsetof(HOST_APP_TABLE, register_clear_cache_handler) == 120);
static_assert(offsetof(HOST_APP_TABLE, register_change_scene_handler) == 128);
static_assert(offsetof(HOST_APP_TABLE, register_import_menu_param) == 136);
static_assert(offsetof(HOST_APP_TABLE, register_export_menu_param) == 144);
static_assert(offsetof(HOST_APP_TABLE, register_layer_menu_param) == 152);
static_assert(offsetof(HOST_APP_TABLE, register_object_menu_param) == 160);
static_assert(offsetof(HOST_APP_TABLE, register_edit_menu_param) == 168);
static_assert(offsetof(HOST_APP_TABLE, register_file_drop_handler) == 176);
static_assert(offsetof(HOST_APP_TABLE, register_file_drop_param_handler) == 184);
static_assert(offsetof(HOST_APP_TABLE, register_object_item_menu) == 192);
static_assert(offsetof(HOST_APP_TABLE, register_object_item_menu_param) == 200);
static_assert(offsetof(HOST_APP_TABLE, register_script_module_name) == 208);
static_assert(offsetof(HOST_APP_TABLE, register_font_collection) == 216);
static_assert(offsetof(HOST_APP_TABLE, register_event_listener) == 224);

}  // namespace kestrom::aviutl::plugins::abi2
