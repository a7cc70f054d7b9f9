#pragma once

// The process's record of loaded second-generation plug-in DLLs (.aui2,
// .auo2). Their set-up is per DLL, not per object: the first object (or
// operation) that loads a DLL runs RequiredVersion, InitializeLogger,
// InitializeConfig and InitializePlugin; every later one shares that loaded,
// initialised copy; the last release runs UninitializePlugin and frees it.
// Input, output and filter objects use the same record. Set-up and release
// are serialised per DLL (one hung in its InitializePlugin holds up no other
// DLL); the process's table of DLLs is locked only to find or add a record.
// A package (.aux2) registers its readers, writers and filters from
// RegisterPlugin, called last in the set-up; the record keeps them
// (package_registrations.hpp) until the set-up is torn down.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/plugin_log.hpp"
#include "plugin_abi/second_generation_host_abi.hpp"
#include "second_generation/dll_turns.hpp"
#include "plugin_abi/second_generation_package_abi.hpp"
#include "second_generation/package_registrations.hpp"

namespace kestrom::aviutl::plugins::second_generation {

class PluginDll;

// A use of a loaded DLL; the DLL stays loaded and initialised while any
// copy of any use lives.
using PluginDllUse = std::shared_ptr<PluginDll>;

enum class SetUpOutcome {
    Loaded,
    NotLoaded,          // the loader refused the file
    HostTooOld,         // RequiredVersion is above abi2::kHostVersion
    InitializeFailed,   // InitializePlugin answered false
};

struct AcquiredDll {
    PluginDllUse dll;                   // null unless Loaded
    SetUpOutcome outcome = SetUpOutcome::NotLoaded;
    std::uint32_t requiredVersion = 0;  // what RequiredVersion answered, 0 without it
};

class PluginDll {
public:
    // Loads `path` (UTF-16, as given) or shares the copy already loaded for
    // the same module, whatever path named it. COM is initialised on the
    // calling thread first.
    static AcquiredDll Acquire(const std::wstring& path);

    PluginDll(const PluginDll&) = delete;
    PluginDll& operator=(const PluginDll&) = delete;

    HMODULE Module() const noexcept { return _module; }
    // The path of the first load, for log messages.
    const std::wstring& Path() const noexcept { return _path; }

    template <typename Function>
    Function Export(const char* name) const noexcept {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(_module, name)));
    }

    // Taken around every call into the DLL, by every object using it.
    DllTurns& Turns() noexcept { return _turns; }

    // True for a package: a DLL exporting RegisterPlugin. What it
    // registered during the set-up, in order; empty for other DLLs. Never
    // changes while the DLL is set up, so it is read without a lock.
    bool IsPackage() const noexcept { return _isPackage; }
    const PackageRegistrations& Registrations() const noexcept { return _registrations; }

    // For the filter backend: the filter tables a package registered, in
    // the order it registered them (a FilterPlugin's index chooses among
    // them); empty for a DLL that is no package. The tables are the
    // plug-in's, valid while this use of the DLL lives.
    const std::vector<abi2::FILTER_PLUGIN_TABLE*>& RegisteredFilterTables() const noexcept {
        return _registrations.filters;
    }

private:
    struct Logger {
        abi2::LOG_HANDLE handle;  // first: the plug-in hands back its address
        PluginDll* owner;
    };

    // Ends one use: the last one (unless another came meanwhile) runs
    // UninitializePlugin; then the use's own loader reference goes.
    struct UseEnd {
        std::shared_ptr<PluginDll> dll;
        HMODULE reference;
        void operator()(PluginDll*) const noexcept;
    };

    PluginDll(std::wstring path, HMODULE module);

    // With `_setUpLock` held.
    SetUpOutcome SetUp(std::uint32_t& requiredVersion);
    void TearDown() noexcept;
    // One use fewer after a refused set-up; the record leaves the table
    // with its last use.
    static void Drop(const std::shared_ptr<PluginDll>& dll) noexcept;
    // The package's RegisterPlugin and GetCommonPluginTable, when it has
    // them (plugin_dll_package.cpp).
    void RegisterPackage();
    template <PluginLogLevel level>
    static void LogAt(abi2::LOG_HANDLE* self, const wchar_t* message) noexcept;

    std::wstring _path;
    // Each use holds a loader reference of its own (UseEnd frees it).
    HMODULE _module;
    Logger _logger{};
    std::mutex _setUpLock;
    std::atomic<bool> _setUp{false};  // written under _setUpLock
    bool _initialized = false;  // likewise: InitializePlugin ran and agreed
    std::size_t _uses = 0;      // guarded by the table's lock
    DllTurns _turns;
    // Written by the set-up, under _setUpLock, before any use sees the DLL.
    bool _isPackage = false;
    PackageRegistrations _registrations;
    // The host table RegisterPlugin got, kept with the DLL: a package that
    // holds on to it past the call must not reach freed memory.
    abi2::HOST_APP_TABLE _hostTable{};
};

}  // namespace kestrom::aviutl::plugins::second_generation
