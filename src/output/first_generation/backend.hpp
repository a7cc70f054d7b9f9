#pragma once

// The first generation's output backend: a 32-bit .auo DLL loaded for each
// use, its ANSI table with init and exit entries, its dialog, and its
// configuration bytes kept whole in the per-user configuration file.

#include <windows.h>

#include <string>

#include "output/output_backend.hpp"
#include "platform/module_handle.hpp"
#include "plugin_abi/output_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::output::first_generation {

class Backend final : public OutputBackend {
public:
    Backend(std::wstring filePath, std::wstring fileName);

    void Load() override;
    void Unload() noexcept override;
    PluginDescription Describe() override;
    std::wstring ConfigFilePath() const override;
    bool TakesConfig() override;
    bool GiveConfig(std::span<std::uint8_t> stored) override;
    std::optional<std::vector<std::uint8_t>> TakeConfig() override;
    bool CallConfig(void* ownerWindow) override;
    std::optional<std::wstring> CallConfigText() override { return std::nullopt; }
    std::unique_ptr<OutputJobCore> NewJob(IOutputInfo& info) override;
    bool CallOutput(OutputJobCore& job) override;

    // Valid while a use is counted and the load succeeded.
    const abi::OUTPUT_PLUGIN_TABLE* Table() const noexcept { return _pi; }
    HMODULE Handle() const noexcept { return _hPlugin.get(); }

private:
    std::wstring _filePath;
    std::wstring _fileName;
    platform::ModuleHandle _hPlugin;
    const abi::OUTPUT_PLUGIN_TABLE* _pi = nullptr;
};

// What construction copies out of the table; texts are converted from the
// ANSI code page, a null text is empty.
PluginDescription DescribePlugin(const abi::OUTPUT_PLUGIN_TABLE& table);

}  // namespace kestrom::aviutl::plugins::output::first_generation
