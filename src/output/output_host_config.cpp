// The configuration operations: the plug-in's configuration bytes carried
// across loads in its configuration file. Each swallows every failure.

#include <vector>

#include "output/config_location.hpp"
#include "output/output_host.hpp"
#include "platform/atomic_file_write.hpp"
#include "platform/folders.hpp"
#include "platform/whole_file.hpp"

namespace kestrom::aviutl::plugins::output {

std::wstring OutputHost::PluginConfigFilePath() const { return ConfigFilePathFor(FileName()); }

bool OutputHost::LoadPluginConfig() noexcept {
    try {
        const std::wstring path = PluginConfigFilePath();
        // Without a file the plug-in is not even loaded.
        if (!platform::FileExists(path)) return false;
        PluginUse use(*this);
        abi::OutputConfigSetFunc configSet;
        {
            std::lock_guard lock(_moduleMutex);
            configSet = _module.Table()->configSetFunc;
        }
        if (configSet == nullptr) return false;
        std::vector<std::uint8_t> bytes = platform::ReadWholeFile(path);
        if (bytes.empty()) return false;
        return configSet(bytes.data(), static_cast<int>(bytes.size())) > 0;
    } catch (...) {
        return false;
    }
}

bool OutputHost::SavePluginConfig() noexcept {
    try {
        PluginUse use(*this);
        abi::OutputConfigGetFunc configGet;
        {
            std::lock_guard lock(_moduleMutex);
            configGet = _module.Table()->configGetFunc;
        }
        if (configGet == nullptr) return false;
        const int size = configGet(nullptr, 0);
        // Nothing to store: an existing file stays as it is.
        if (size <= 0) return false;
        // Zero-filled, so that a plug-in filling fewer bytes than it
        // announced leaves zeros, not garbage, in the file.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        configGet(bytes.data(), size);
        platform::CreateFolderChain(ConfigDataDir());
        platform::WriteWholeFileAtomically(PluginConfigFilePath(), bytes);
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
        PluginUse use(*this);
        LoadPluginConfig();
        abi::OutputConfigFunc configFunc;
        HMODULE module;
        {
            std::lock_guard lock(_moduleMutex);
            configFunc = _module.Table()->configFunc;
            module = _module.Handle();
        }
        if (configFunc == nullptr) return false;
        const bool accepted = configFunc(static_cast<HWND>(ownerWindow), module) != 0;
        // A failed save does not change what the dialog reported.
        if (accepted) SavePluginConfig();
        return accepted;
    } catch (...) {
        return false;
    }
}

}  // namespace kestrom::aviutl::plugins::output
