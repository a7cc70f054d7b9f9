// The configuration operations: the order of the steps around the dialog
// and the file's reading and writing, the same for both generations and for
// plug-ins in host processes (so the file is always the caller's process's
// to touch); what the bytes mean to the plug-in is the backend's. Each
// swallows every failure.

#include "output/config_location.hpp"
#include "output/module_use.hpp"
#include "output/output_host.hpp"
#include "platform/atomic_file_write.hpp"
#include "platform/folders.hpp"
#include "platform/whole_file.hpp"

namespace kestrom::aviutl::plugins::output {

std::wstring OutputHost::PluginConfigFilePath() const { return _backend->ConfigFilePath(); }

bool OutputHost::LoadPluginConfig() noexcept {
    try {
        if (!_backend->StoresConfig()) return true;
        const std::wstring path = _backend->ConfigFilePath();
        // Without a file the plug-in is not even loaded.
        if (!platform::FileExists(path)) return false;
        ModuleUse use(*this);
        if (!_backend->TakesConfig()) return false;
        std::vector<std::uint8_t> bytes = platform::ReadWholeFile(path);
        return _backend->GiveConfig(bytes);
    } catch (...) {
        return false;
    }
}

bool OutputHost::SavePluginConfig() noexcept {
    try {
        if (!_backend->StoresConfig()) return true;
        ModuleUse use(*this);
        const std::optional<std::vector<std::uint8_t>> bytes = _backend->TakeConfig();
        // Nothing to store: an existing file stays as it is.
        if (!bytes) return false;
        platform::CreateFolderChain(ConfigDataDir());
        platform::WriteWholeFileAtomically(_backend->ConfigFilePath(), *bytes);
        return true;
    } catch (...) {
        return false;
    }
}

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
