#pragma once

// The output plug-in's DLL, loaded on demand and counted: the first use
// loads, checks and initialises it, the last one exits and unloads it, and
// uses in between share the loaded copy. Not synchronised: OutputHost calls
// it under its module lock.

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/module_handle.hpp"
#include "plugin_abi/output_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::output {

class OutputModule {
public:
    explicit OutputModule(std::wstring filePath);
    OutputModule(const OutputModule&) = delete;
    OutputModule& operator=(const OutputModule&) = delete;
    ~OutputModule() { ReleaseAll(); }

    const std::wstring& FilePath() const noexcept { return _filePath; }
    const std::wstring& FileName() const noexcept { return _fileName; }

    // BeginPlugin: counts one use, then loads and initialises the plug-in if
    // this is the first. Raises ApplicationException (message: the file name
    // and the reason) when the DLL does not load, lacks its export, offers
    // no table or no outputFunc, or its initFunc returns 0. The use stays
    // counted after a failure and whatever was loaded stays recorded: the
    // paired End() releases it.
    void Begin();
    // EndPlugin: releases one use; when none is left, calls exitFunc if a
    // table was obtained and unloads the DLL. At count 0 it calls nothing.
    void End() noexcept;
    // Releases every use still counted.
    void ReleaseAll() noexcept;

    std::int32_t RefCount() const noexcept { return _piRefCount; }
    // Valid while a use is counted and the load succeeded.
    const abi::OUTPUT_PLUGIN_TABLE* Table() const noexcept { return _pi; }
    HMODULE Handle() const noexcept { return _hPlugin.get(); }

private:
    std::wstring _filePath;
    std::wstring _fileName;
    platform::ModuleHandle _hPlugin;
    const abi::OUTPUT_PLUGIN_TABLE* _pi = nullptr;
    std::int32_t _piRefCount = 0;
};

// Releases one use of the module at scope exit, also when Begin() raised
// (Begin counts the use before it can fail).
template <typename Owner>
class PluginUse {
public:
    explicit PluginUse(Owner& owner) : _owner(owner) {
        try {
            _owner.BeginPlugin();
        } catch (...) {
            _owner.EndPlugin();
            throw;
        }
    }
    PluginUse(const PluginUse&) = delete;
    PluginUse& operator=(const PluginUse&) = delete;
    ~PluginUse() { _owner.EndPlugin(); }

private:
    Owner& _owner;
};

}  // namespace kestrom::aviutl::plugins::output
