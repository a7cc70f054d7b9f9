#include "output/first_generation/backend.hpp"

#include <vector>

#include "output/config_location.hpp"
#include "output/first_generation/output_job.hpp"
#include "output/load_messages.hpp"
#include "output/module_use.hpp"
#include "platform/atomic_file_write.hpp"
#include "platform/folders.hpp"
#include "platform/gdiplus_startup.hpp"
#include "platform/whole_file.hpp"

namespace kestrom::aviutl::plugins::output::first_generation {

Backend::Backend(std::wstring filePath, std::wstring fileName)
    : _filePath(std::move(filePath)), _fileName(std::move(fileName)) {}

void Backend::Load() {
    // As the editor does, GDI+ runs before any plug-in loads (the second
    // generation's DLL record starts it likewise).
    platform::StartGdiplusForPlugins();
    _hPlugin = platform::ModuleHandle::Load(_filePath);
    if (!_hPlugin) throw ApplicationException(_fileName + kNotAPlugin);
    const auto getTable = _hPlugin.Export<abi::GetOutputPluginTableFunc>(abi::kGetOutputPluginTableName);
    if (getTable == nullptr) throw ApplicationException(_fileName + kNotAPlugin);
    _pi = getTable();
    // Only outputFunc is required; every other entry may be missing.
    if (_pi == nullptr || _pi->outputFunc == nullptr) throw ApplicationException(_fileName + kNoInterface);
    if (_pi->initFunc != nullptr && _pi->initFunc() == 0) throw ApplicationException(_fileName + kInitFailed);
}

void Backend::Unload() noexcept {
    // exitFunc follows every table obtained at this load, whether initFunc
    // ran, failed or was skipped because the table was refused.
    if (_pi != nullptr) {
        if (_pi->exitFunc != nullptr) _pi->exitFunc();
        _pi = nullptr;
    }
    _hPlugin.reset();
}

PluginDescription Backend::Describe() { return DescribePlugin(*_pi); }

std::wstring Backend::ConfigFilePath() const { return ConfigFilePathFor(_fileName); }

bool Backend::LoadConfig(ModuleUses& uses) noexcept {
    try {
        const std::wstring path = ConfigFilePath();
        // Without a file the plug-in is not even loaded.
        if (!platform::FileExists(path)) return false;
        ModuleUse use(uses);
        const abi::OutputConfigSetFunc configSet = _pi->configSetFunc;
        if (configSet == nullptr) return false;
        std::vector<std::uint8_t> bytes = platform::ReadWholeFile(path);
        if (bytes.empty()) return false;
        return configSet(bytes.data(), static_cast<int>(bytes.size())) > 0;
    } catch (...) {
        return false;
    }
}

bool Backend::SaveConfig(ModuleUses& uses) noexcept {
    try {
        ModuleUse use(uses);
        const abi::OutputConfigGetFunc configGet = _pi->configGetFunc;
        if (configGet == nullptr) return false;
        const int size = configGet(nullptr, 0);
        // Nothing to store: an existing file stays as it is.
        if (size <= 0) return false;
        // Zero-filled, so that a plug-in filling fewer bytes than it
        // announced leaves zeros, not garbage, in the file.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        configGet(bytes.data(), size);
        platform::CreateFolderChain(ConfigDataDir());
        platform::WriteWholeFileAtomically(ConfigFilePath(), bytes);
        return true;
    } catch (...) {
        return false;
    }
}

bool Backend::CallConfig(void* ownerWindow) {
    if (_pi->configFunc == nullptr) return false;
    return _pi->configFunc(static_cast<HWND>(ownerWindow), _hPlugin.get()) != 0;
}

std::unique_ptr<OutputJobCore> Backend::NewJob(IOutputInfo& info) { return std::make_unique<OutputJob>(info); }

bool Backend::CallOutput(OutputJobCore& job) {
    return _pi->outputFunc(static_cast<OutputJob&>(job).Record()) != 0;
}

}  // namespace kestrom::aviutl::plugins::output::first_generation
