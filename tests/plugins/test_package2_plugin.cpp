// The steerable test package (.aux2): a RegisterPlugin that registers what
// its control record says, through the host table it is given. Its reader
// and writer are the steerable test plug-ins' tables, forwarded from DLLs it
// loads beside it, so that their tests' expectations hold through a
// package too.

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "plugin_abi/second_generation_package_abi.hpp"
#include "plugins/shared_control.hpp"
#include "plugins/test_package2_control.hpp"

namespace abi2 = kestrom::aviutl::plugins::abi2;
using kestrom::aviutl::plugins::testing::kTestPackage2MaxFilters;
using kestrom::aviutl::plugins::testing::TestPackage2Control;

namespace {

// Everything the package does is steered by one control record, which the exports below read and
// into which they write their log and findings. On process attach, DllMain fills the filter tables
// and the decoy reader, which do not depend on the record. RegisterPlugin then probes the host
// table and registers what the record asks for, loading the DLLs whose tables it forwards.
// UninitializePlugin releases those DLLs and forgets the host table, which TestPackage2CallLate
// needs in order to do anything. The record therefore has to be set before the host calls the
// entry it should affect.
kestrom::aviutl::plugins::testing::SharedControl<TestPackage2Control> shared;
TestPackage2Control ownControl;
// Bound during static initialisation, after the two objects it depends on because they are defined
// above it in the same file. The C runtime runs these initialisers before DllMain, so DllMain can
// already use the record.
TestPackage2Control& control = shared.Of(ownControl);

// A minimal valid filter table as the filter documents lay it out (72
// bytes): video only, no settings, a processing entry that keeps the image.
struct FilterTable {
    std::int32_t flag;
    const wchar_t* name;
    const wchar_t* label;
    const wchar_t* information;
    void** items;
    bool (*func_proc_video)(void* video);
    bool (*func_proc_audio)(void* audio);
    void* (*func_create)(std::int64_t effect);
    void (*func_destroy)(std::int64_t effect, void* userdata);
};
// In 64-bit, flag takes 4 bytes plus 4 of padding, and the eight pointers take 64, which gives 72.
// Adding, removing or resizing a member breaks the layout the host reads.
static_assert(sizeof(FilterTable) == 72);

// Declared ahead of its definition because KeepImage below names it, and that name is looked up
// where the template is defined.
void Log(const char* format, ...);

// Keeps the image, and says which registration processed it.
template <int number>
bool KeepImage(void*) {
    Log("ProcVideo %d", number);
    return true;
}
// The callback gets only the video pointer, which does not say which filter it belongs to, so each
// table slot has its own instantiation. Index 0 holds KeepImage<1>, which logs "ProcVideo 1" and
// so matches "Package Filter 1".
bool (*const keepImage[kTestPackage2MaxFilters])(void*) = {&KeepImage<1>, &KeepImage<2>, &KeepImage<3>,
                                                            &KeepImage<4>};

void* noItems[] = {nullptr};
const wchar_t* const filterNames[kTestPackage2MaxFilters] = {L"Package Filter 1", L"Package Filter 2",
                                                             L"Package Filter 3", L"Package Filter 4"};
// Static storage, so the tables keep their addresses after RegisterPlugin has returned;
// TestPackage2CallLate registers the first one again.
FilterTable filters[kTestPackage2MaxFilters];

// A reader that opens nothing: only its place in the order matters.
abi2::INPUT_HANDLE OpenNothing(const wchar_t*) { return nullptr; }
abi2::PluginBool CloseNothing(abi2::INPUT_HANDLE) { return false; }
abi2::PluginBool InfoNothing(abi2::INPUT_HANDLE, abi2::INPUT_INFO*) { return false; }
// A single table serves every decoy: with extraInputs at 3, the same address is registered three
// times.
abi2::INPUT_PLUGIN_TABLE decoyReader;

HMODULE forwardedInput;
HMODULE forwardedOutput;
// Set by RegisterPlugin and cleared by UninitializePlugin; null means there is no host to call
// late.
abi2::HOST_APP_TABLE* keptHost;

void Log(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Two bytes are held back for the newline and the terminator. With an empty log, room is 2048
    // - 0 - 2 = 2046, so the longest text puts the newline at index 2046 and the terminator at
    // 2047.
    const int room = static_cast<int>(sizeof control.log) - control.logLength - 2;
    const int used = std::min(length, room);
    // Covers a full log, a formatting error and an empty text; the line is then dropped whole and
    // the log stays terminated.
    if (used <= 0) return;
    std::memcpy(control.log + control.logLength, line, used);
    // logLength counts the newline but not the terminator, so the next line overwrites the
    // terminator.
    control.logLength += used;
    control.log[control.logLength++] = '\n';
    control.log[control.logLength] = '\0';
}

// The table export of a DLL named by the record; loaded for as long as the
// package is initialised.
template <typename Table>
Table* Forward(const wchar_t* path, const char* exportName, HMODULE& module) {
    // An empty path means nothing was asked for, so it returns before forwardFailed can be set.
    if (path[0] == L'\0') return nullptr;
    // Stored through the caller's reference, so UninitializePlugin can free the DLL even when it
    // turns out to have no table.
    module = ::LoadLibraryW(path);
    using GetTable = Table* (*)();
    auto get = module != nullptr ? reinterpret_cast<GetTable>(reinterpret_cast<void*>(::GetProcAddress(module, exportName)))
                                 : nullptr;
    Table* table = get != nullptr ? get() : nullptr;
    // A failed load, a missing export and an export that answers null all arrive here as a null
    // table. The flag does not tell them apart, and the caller skips the registration.
    if (table == nullptr) control.forwardFailed = true;
    return table;
}

// Callbacks of the ignored registrations: a host without an editor never
// calls them.
void OnEdit(abi2::EDIT_SECTION*) { control.extensionCallbackRan = true; }
void OnProject(abi2::PROJECT_FILE*) { control.extensionCallbackRan = true; }
void OnConfig(HWND, HINSTANCE) { control.extensionCallbackRan = true; }
void OnParam(void*) { control.extensionCallbackRan = true; }
void OnDrop(abi2::EDIT_SECTION*, const wchar_t*) { control.extensionCallbackRan = true; }
void OnItem(abi2::EDIT_SECTION*, void*, int, int) { control.extensionCallbackRan = true; }

void RegisterExtensions(abi2::HOST_APP_TABLE* host) {
    static int scriptModule;
    auto* module = reinterpret_cast<abi2::SCRIPT_MODULE_TABLE*>(&scriptModule);
    host->register_script_module(module);
    host->register_script_module_name(module, L"test_module");
    // The braced list needs entries of one identical function type, so the menus that also take a
    // pointer have a loop of their own below.
    for (auto menu : {host->register_import_menu, host->register_export_menu, host->register_layer_menu,
                      host->register_object_menu, host->register_edit_menu}) {
        menu(L"Test Package\\Menu", &OnEdit);
    }
    for (auto menu : {host->register_import_menu_param, host->register_export_menu_param,
                      host->register_layer_menu_param, host->register_object_menu_param,
                      host->register_edit_menu_param}) {
        menu(L"Test Package\\Menu with a pointer", &control, &OnParam);
    }
    host->register_config_menu(L"Test Package settings", &OnConfig);
    // The desktop window is a valid handle that already exists, so the package has no window of
    // its own to create or destroy.
    host->register_window_client(L"Test Package window", ::GetDesktopWindow());
    host->register_project_load_handler(&OnProject);
    host->register_project_save_handler(&OnProject);
    host->register_clear_cache_handler(&OnEdit);
    host->register_change_scene_handler(&OnEdit);
    host->register_file_drop_handler(L"Test files", L"*.tst", &OnDrop);
    host->register_file_drop_param_handler(L"Test files", L"*.tst", &control, reinterpret_cast<void*>(&OnParam));
    host->register_object_item_menu(L"Test item menu", true, &OnItem);
    host->register_object_item_menu_param(L"Test item menu", false, &control, reinterpret_cast<void*>(&OnParam));
    host->register_font_collection(nullptr);
    for (int event = 1; event <= 4; ++event) host->register_event_listener(event, &control, &OnParam);
}

// Calls through the table without checking its entries, so each one used here must be non-null.
// Results are ignored: the point is that the host survives the arguments.
void CallEveryEntryWithNulls(abi2::HOST_APP_TABLE* host) {
    host->set_plugin_information(nullptr);
    host->register_input_plugin(nullptr);
    host->register_output_plugin(nullptr);
    host->register_filter_plugin(nullptr);
    host->register_script_module(nullptr);
    host->register_import_menu(nullptr, nullptr);
    host->register_export_menu(nullptr, nullptr);
    host->register_window_client(nullptr, nullptr);
    host->create_edit_handle();
    host->register_project_load_handler(nullptr);
    host->register_project_save_handler(nullptr);
    host->register_layer_menu(nullptr, nullptr);
    host->register_object_menu(nullptr, nullptr);
    host->register_config_menu(nullptr, nullptr);
    host->register_edit_menu(nullptr, nullptr);
    host->register_clear_cache_handler(nullptr);
    host->register_change_scene_handler(nullptr);
    host->register_import_menu_param(nullptr, nullptr, nullptr);
    host->register_export_menu_param(nullptr, nullptr, nullptr);
    host->register_layer_menu_param(nullptr, nullptr, nullptr);
    host->register_object_menu_param(nullptr, nullptr, nullptr);
    host->register_edit_menu_param(nullptr, nullptr, nullptr);
    host->register_file_drop_handler(nullptr, nullptr, nullptr);
    host->register_file_drop_param_handler(nullptr, nullptr, nullptr, nullptr);
    host->register_object_item_menu(nullptr, false, nullptr);
    host->register_object_item_menu_param(nullptr, false, nullptr, nullptr);
    host->register_script_module_name(nullptr, nullptr);
    host->register_font_collection(nullptr);
    host->register_event_listener(0, nullptr, nullptr);
}

// Every function of the edit handle, called as a plug-in would call any of
// them, answers 0.
bool EditHandleAnswersNothing(abi2::EDIT_HANDLE* handle) {
    if (handle == nullptr) return false;
    using AnyCall = std::intptr_t (*)(void*, void*, void*, void*);
    for (abi2::EditHandleEntry function : handle->functions) {
        if (function == nullptr) return false;
        // The entries have differing signatures, so each is called through one type with four
        // pointer arguments. Under the 64-bit Windows convention these travel in registers and the
        // caller cleans up, so a function taking fewer simply ignores the rest.
        const auto call = reinterpret_cast<AnyCall>(reinterpret_cast<void*>(function));
        // The first non-zero answer ends the check, so later entries are not called and the record
        // does not show which one answered.
        if (call(nullptr, nullptr, nullptr, nullptr) != 0) return false;
    }
    return true;
}

bool EveryEntryCallable(const abi2::HOST_APP_TABLE* host) {
    // Reads the table as a flat array of pointers, which holds only while it consists of
    // kHostAppTableEntries pointer-sized entries and nothing else.
    const auto* entries = reinterpret_cast<void* const*>(host);
    return std::all_of(entries, entries + abi2::kHostAppTableEntries, [](void* entry) { return entry != nullptr; });
}

}  // namespace

extern "C" {

// The trailing underscore keeps the function apart from the type of the same name.
TestPackage2Control* TestPackage2Control_() { return &control; }
// Zeroes the log along with the settings, so results have to be read before a reset.
void TestPackage2Reset() { kestrom::aviutl::plugins::testing::ResetTestPackage2Control(control); }

std::uint32_t RequiredVersion() {
    Log("RequiredVersion");
    return control.requiredVersion;
}

abi2::PluginBool InitializePlugin(std::uint32_t version) {
    Log("InitializePlugin %u", version);
    return control.initializeResult;
}

void UninitializePlugin() {
    Log("UninitializePlugin");
    // Nulling each handle makes a second call harmless. Once a DLL is unloaded, the table it
    // supplied is gone too, so the host must be done with the forwarded reader and writer by now.
    for (HMODULE* module : {&forwardedInput, &forwardedOutput}) {
        if (*module != nullptr) ::FreeLibrary(*module);
        *module = nullptr;
    }
    keptHost = nullptr;
}

void RegisterPlugin(abi2::HOST_APP_TABLE* host) {
    Log("RegisterPlugin");
    keptHost = host;
    // Recorded before any entry is called, so the finding is in the record even if a later call
    // fails.
    control.everyEntryCallable = EveryEntryCallable(host);
    if (control.nullArguments) CallEveryEntryWithNulls(host);
    // Runs whether or not nullArguments is set; with it set, this is the second edit handle
    // requested.
    control.editHandleAnswersNothing = EditHandleAnswersNothing(host->create_edit_handle());
    if (control.setInformation[0] != L'\0') host->set_plugin_information(control.setInformation);
    if (auto* reader = Forward<abi2::INPUT_PLUGIN_TABLE>(control.inputPath, "GetInputPluginTable", forwardedInput)) {
        host->register_input_plugin(reader);
    }
    for (std::int32_t i = 0; i < control.extraInputs; ++i) host->register_input_plugin(&decoyReader);
    if (auto* writer = Forward<abi2::OUTPUT_PLUGIN_TABLE>(control.outputPath, "GetOutputPluginTable", forwardedOutput)) {
        host->register_output_plugin(writer);
    }
    // Keeps the count within the static tables: 6 becomes 4, and -1 becomes 0.
    const std::int32_t count = std::clamp(control.filterCount, 0, kTestPackage2MaxFilters);
    for (std::int32_t i = 0; i < count; ++i) {
        // Written on each registration, so a changed filterTextsNull takes effect next time in
        // either direction. The label stays null.
        filters[i].name = filters[i].information = control.filterTextsNull ? nullptr : filterNames[i];
        host->register_filter_plugin(reinterpret_cast<abi2::FILTER_PLUGIN_TABLE*>(&filters[i]));
    }
    if (control.registerExtensions) RegisterExtensions(host);
}

abi2::COMMON_PLUGIN_TABLE* GetCommonPluginTable() {
    Log("GetCommonPluginTable");
    // Static because the caller receives its address. The texts point into the record itself, so
    // they are not a snapshot of it.
    static abi2::COMMON_PLUGIN_TABLE common;
    if (!control.commonTable) return nullptr;
    common.name = control.commonNameNull ? nullptr : control.commonName;
    common.information = control.commonInformationNull ? nullptr : control.commonInformation;
    return &common;
}

// A package that keeps the host table and calls it after RegisterPlugin.
void TestPackage2CallLate() {
    if (keptHost == nullptr) return;
    keptHost->register_input_plugin(&decoyReader);
    // Uses the first table whatever filterCount was; its texts are those DllMain or the last
    // registration left there.
    keptHost->register_filter_plugin(reinterpret_cast<abi2::FILTER_PLUGIN_TABLE*>(&filters[0]));
    keptHost->set_plugin_information(L"late");
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        for (std::int32_t i = 0; i < kTestPackage2MaxFilters; ++i) {
            // Clears the members not set below, so the audio, create and destroy entries are null.
            filters[i] = FilterTable{};
            filters[i].flag = 1;  // video
            filters[i].name = filterNames[i];
            filters[i].information = filterNames[i];
            filters[i].items = noItems;
            filters[i].func_proc_video = keepImage[i];
        }
        decoyReader = abi2::INPUT_PLUGIN_TABLE{};
        decoyReader.flag = 1;
        decoyReader.name = L"Decoy Reader";
        decoyReader.func_open = &OpenNothing;
        decoyReader.func_close = &CloseNothing;
        decoyReader.func_info_get = &InfoNothing;
        // A record the test made is the test's to reset.
        if (shared.Owned()) kestrom::aviutl::plugins::testing::ResetTestPackage2Control(control);
    }
    return TRUE;
}

}  // extern "C"
