// The configuration operations: the order of the steps around the dialog,
// the same for both generations; what is stored, and how, is the backend's.
// Each swallows every failure.

#include "output/config_location.hpp"
#include "output/module_use.hpp"
#include "output/output_host.hpp"

namespace kestrom::aviutl::plugins::output {

std::wstring OutputHost::PluginConfigFilePath() const { return _backend->ConfigFilePath(); }

bool OutputHost::LoadPluginConfig() noexcept { return _backend->LoadConfig(*this); }

bool OutputHost::SavePluginConfig() noexcept { return _backend->SaveConfig(*this); }

bool OutputHost::ShowConfig(void* ownerWindow) noexcept {
    if (!_description.hasConfig) return false;
    try {
        // Held across the load, the dialog and the save: one loaded copy
        // receives the stored settings, shows them and reports the new ones,
        // and is initialised and exited once.
        ModuleUse use(*this);
        LoadPluginConfig();
        const bool accepted = _backend->CallConfig(ownerWindow);
        // A failed save does not change what the dialog reported.
        if (accepted) SavePluginConfig();
        return accepted;
    } catch (...) {
        return false;
    }
}

std::optional<std::wstring> OutputHost::ConfigText() noexcept {
    if (!_description.hasConfigText) return std::nullopt;
    try {
        // The summary describes the settings the plug-in was handed.
        ModuleUse use(*this);
        LoadPluginConfig();
        return _backend->CallConfigText();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace kestrom::aviutl::plugins::output
