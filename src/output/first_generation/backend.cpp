#include "output/first_generation/backend.hpp"

#include <vector>

#include "output/config_location.hpp"
#include "output/first_generation/output_job.hpp"
#include "output/load_messages.hpp"
#include "platform/gdiplus_startup.hpp"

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

bool Backend::TakesConfig() { return _pi->configSetFunc != nullptr; }

bool Backend::GiveConfig(std::span<std::uint8_t> stored) {
    const abi::OutputConfigSetFunc configSet = _pi->configSetFunc;
    // An empty file is not handed over.
    if (configSet == nullptr || stored.empty()) return false;
    return configSet(stored.data(), static_cast<int>(stored.size())) > 0;
}

std::optional<std::vector<std::uint8_t>> Backend::TakeConfig() {
    const abi::OutputConfigGetFunc configGet = _pi->configGetFunc;
    if (configGet == nullptr) return std::nullopt;
    const int size = configGet(nullptr, 0);
    if (size <= 0) return std::nullopt;
    // Zero-filled, so that a plug-in filling fewer bytes than it
    // announced leaves zeros, not garbage, in the file.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    configGet(bytes.data(), size);
    return bytes;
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
