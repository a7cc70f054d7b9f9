#include "second_generation/package_host_table.hpp"

#include <windows.h>

#include <cwchar>
#include <mutex>
#include <vector>

namespace kestrom::aviutl::plugins::second_generation {

namespace {

// The texts a package hands over are at most this long where they end.
constexpr std::size_t kTextLimit = 4096;

// The records of the RegisterPlugin calls under way, each with its thread:
// the host table's entries carry no context argument, and two packages may
// be set up at once on different threads.
struct Registering {
    DWORD thread;
    PackageRegistrations* registrations;
};
std::mutex registeringLock;
std::vector<Registering> registeringNow;  // guarded by registeringLock

PackageRegistrations* Target() noexcept {
    const DWORD thread = ::GetCurrentThreadId();
    const std::lock_guard lock(registeringLock);
    for (const Registering& entry : registeringNow) {
        if (entry.thread == thread) return entry.registrations;
    }
    return nullptr;
}

// Recorded in order; a table that cannot be recorded (no memory) is left
// out rather than raising through the plug-in's frames.
template <typename Table>
void Record(std::vector<Table*> PackageRegistrations::*kind, Table* table) noexcept {
    PackageRegistrations* target = Target();
    if (target == nullptr || table == nullptr) return;
    try {
        (target->*kind).push_back(table);
    } catch (...) {
    }
}

void SetPluginInformation(const wchar_t* information) noexcept {
    PackageRegistrations* target = Target();
    if (target == nullptr || information == nullptr) return;
    try {
        target->information.assign(information, ::wcsnlen(information, kTextLimit));
    } catch (...) {
    }
}

void RegisterInput(abi2::INPUT_PLUGIN_TABLE* table) noexcept { Record(&PackageRegistrations::inputs, table); }
void RegisterOutput(abi2::OUTPUT_PLUGIN_TABLE* table) noexcept { Record(&PackageRegistrations::outputs, table); }
void RegisterFilter(abi2::FILTER_PLUGIN_TABLE* table) noexcept { Record(&PackageRegistrations::filters, table); }

// The editor's own extensions: accepted, and nothing kept. Nothing calls
// their callbacks, so nothing of what they were given is read.
void IgnoreScriptModule(abi2::SCRIPT_MODULE_TABLE*) noexcept {}
void IgnoreMenu(const wchar_t*, abi2::EditSectionCallback) noexcept {}
void IgnoreWindowClient(const wchar_t*, HWND) noexcept {}
void IgnoreProjectHandler(abi2::ProjectFileCallback) noexcept {}
void IgnoreConfigMenu(const wchar_t*, abi2::ConfigMenuCallback) noexcept {}
void IgnoreEditHandler(abi2::EditSectionCallback) noexcept {}
void IgnoreMenuParam(const wchar_t*, void*, abi2::ParamCallback) noexcept {}
void IgnoreFileDropHandler(const wchar_t*, const wchar_t*, abi2::FileDropCallback) noexcept {}
void IgnoreFileDropParamHandler(const wchar_t*, const wchar_t*, void*, void*) noexcept {}
void IgnoreObjectItemMenu(const wchar_t*, abi2::PluginBool, abi2::ObjectItemMenuCallback) noexcept {}
void IgnoreObjectItemMenuParam(const wchar_t*, abi2::PluginBool, void*, void*) noexcept {}
void IgnoreScriptModuleName(abi2::SCRIPT_MODULE_TABLE*, const wchar_t*) noexcept {}
void IgnoreFontCollection(void*) noexcept {}
void IgnoreEventListener(int, void*, abi2::ParamCallback) noexcept {}

// Every function of the edit handle: there is no project to edit or read,
// so each answers 0 (false, null) and touches none of its arguments.
std::intptr_t AnswerNothing() noexcept { return 0; }

abi2::EDIT_HANDLE* CreateEditHandle() noexcept {
    // One for the process: plug-ins keep it and never give it back.
    static abi2::EDIT_HANDLE handle = [] {
        abi2::EDIT_HANDLE made{};
        for (auto& function : made.functions) function = &AnswerNothing;
        return made;
    }();
    return &handle;
}

abi2::HOST_APP_TABLE MakeHostTable() noexcept {
    abi2::HOST_APP_TABLE table{};
    table.set_plugin_information = &SetPluginInformation;
    table.register_input_plugin = &RegisterInput;
    table.register_output_plugin = &RegisterOutput;
    table.register_filter_plugin = &RegisterFilter;
    table.register_script_module = &IgnoreScriptModule;
    table.register_import_menu = &IgnoreMenu;
    table.register_export_menu = &IgnoreMenu;
    table.register_window_client = &IgnoreWindowClient;
    table.create_edit_handle = &CreateEditHandle;
    table.register_project_load_handler = &IgnoreProjectHandler;
    table.register_project_save_handler = &IgnoreProjectHandler;
    table.register_layer_menu = &IgnoreMenu;
    table.register_object_menu = &IgnoreMenu;
    table.register_config_menu = &IgnoreConfigMenu;
    table.register_edit_menu = &IgnoreMenu;
    table.register_clear_cache_handler = &IgnoreEditHandler;
    table.register_change_scene_handler = &IgnoreEditHandler;
    table.register_import_menu_param = &IgnoreMenuParam;
    table.register_export_menu_param = &IgnoreMenuParam;
    table.register_layer_menu_param = &IgnoreMenuParam;
    table.register_object_menu_param = &IgnoreMenuParam;
    table.register_edit_menu_param = &IgnoreMenuParam;
    table.register_file_drop_handler = &IgnoreFileDropHandler;
    table.register_file_drop_param_handler = &IgnoreFileDropParamHandler;
    table.register_object_item_menu = &IgnoreObjectItemMenu;
    table.register_object_item_menu_param = &IgnoreObjectItemMenuParam;
    table.register_script_module_name = &IgnoreScriptModuleName;
    table.register_font_collection = &IgnoreFontCollection;
    table.register_event_listener = &IgnoreEventListener;
    return table;
}

}  // namespace

void RunRegisterPlugin(abi2::RegisterPluginFunc registerPlugin, abi2::HOST_APP_TABLE& table,
                       PackageRegistrations& registrations) {
    // A fresh copy per DLL: the plug-in may write into the table it got.
    table = MakeHostTable();
    const DWORD thread = ::GetCurrentThreadId();
    {
        const std::lock_guard lock(registeringLock);
        registeringNow.push_back({thread, &registrations});
    }
    struct EndRegistering {
        DWORD thread;
        ~EndRegistering() {
            const std::lock_guard lock(registeringLock);
            std::erase_if(registeringNow, [this](const Registering& entry) { return entry.thread == thread; });
        }
    } end{thread};
    registerPlugin(&table);
}

}  // namespace kestrom::aviutl::plugins::second_generation
