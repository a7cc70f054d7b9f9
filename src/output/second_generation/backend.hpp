#pragma once

// The second generation's output backend: a 64-bit .auo2 DLL set up through
// the process's record of second-generation DLLs (InitializePlugin at its
// first use in the process, UninitializePlugin at the last), its UTF-16
// table, its dialog and configuration text, and for plug-ins with the
// project-configuration flag the keys and values the library keeps for them
// in the per-user folder. Plug-ins without that flag keep their own
// settings: loading and saving their configuration succeeds and stores
// nothing. Every call into the DLL takes the DLL's turn, as no output table
// declares concurrent use: one call at a time across every object using the
// DLL, one job at a time, the job's turn given up while the caller's code
// runs in its callbacks (dll_turns.hpp). A wait for another object's call
// ends at this object's release (EndCalls) or its job's abort.

#include <atomic>
#include <string>

#include "output/output_backend.hpp"
#include "output/second_generation/project_config.hpp"
#include "output/second_generation/records.hpp"
#include "second_generation/plugin_dll.hpp"

namespace kestrom::aviutl::plugins::output::second_generation {

class Backend final : public OutputBackend {
public:
    Backend(std::wstring filePath, std::wstring fileName);

    void Load() override;
    void Unload() noexcept override;
    PluginDescription Describe() override;
    std::wstring ConfigFilePath() const override;
    bool StoresConfig() const noexcept override { return _keepsProjectConfig; }
    bool TakesConfig() override;
    bool GiveConfig(std::span<std::uint8_t> stored) override;
    std::optional<std::vector<std::uint8_t>> TakeConfig() override;
    bool CallConfig(void* ownerWindow) override;
    std::optional<std::wstring> CallConfigText() override;
    std::unique_ptr<OutputJobCore> NewJob(IOutputInfo& info) override;
    bool CallOutput(OutputJobCore& job) override;
    void EndCalls() noexcept override;

private:
    // The DLL's turn for one call; empty when the object was released
    // while it waited.
    plugins::second_generation::DllTurns::Turn EnterDll();

    // Loaded: the table's project entry, or null when the table (read only
    // up to its older end without the flag) has none.
    abi2::OutputProjectConfigFunc ProjectEntry(bool save) const noexcept;
    // Runs `entry` on `config` through a PROJECT_FILE; true when the plug-in
    // answered true and every call was answered.
    bool HandOver(abi2::OutputProjectConfigFunc entry, ProjectConfig& config);

    std::wstring _filePath;
    std::wstring _fileName;
    // Whether the description (read at construction) has the flag: it
    // decides whether configuration steps happen at all.
    bool _keepsProjectConfig = false;
    plugins::second_generation::PluginDllUse _dll;
    const OutputTable* _table = nullptr;
    std::atomic<bool> _ending{false};
};

}  // namespace kestrom::aviutl::plugins::output::second_generation
