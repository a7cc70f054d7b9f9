#include "output/second_generation/backend.hpp"

#include <mutex>
#include <string_view>

#include "output/config_location.hpp"
#include "output/load_messages.hpp"
#include "output/second_generation/output_job.hpp"
#include "output/second_generation/project_file_hand_over.hpp"
#include "plugin_abi/file_filter.hpp"

namespace kestrom::aviutl::plugins::output::second_generation {
namespace {

using plugins::second_generation::DllTurns;
using plugins::second_generation::PluginDll;
using plugins::second_generation::SetUpOutcome;

// Building a std::wstring from a null pointer is undefined, so a missing text becomes an empty
// one.
std::wstring TextOrEmpty(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

}  // namespace

Backend::Backend(std::wstring filePath, std::wstring fileName)
    : _filePath(std::move(filePath)), _fileName(std::move(fileName)) {}

void Backend::Load() {
    plugins::second_generation::AcquiredDll acquired = PluginDll::Acquire(_filePath);
    switch (acquired.outcome) {
        case SetUpOutcome::Loaded: break;
        case SetUpOutcome::NotLoaded: throw ApplicationException(_fileName + kNotAPlugin);
        case SetUpOutcome::HostTooOld:
            throw ApplicationException(_fileName + HostTooOldText(acquired.requiredVersion, abi2::kHostVersion));
        case SetUpOutcome::InitializeFailed: throw ApplicationException(_fileName + kInitFailed);
    }
    _dll = std::move(acquired.dll);
    // A writer's own export decides; a package gives its first registered
    // writer.
    const auto getTable = _dll->Export<abi2::GetOutputPluginTableFunc>(abi2::kGetOutputPluginTableName);
    if (getTable != nullptr) {
        // A released object does not wait for another object's call.
        const auto turn = EnterDll();
        if (!turn) throw ApplicationException(_fileName);
        _table = getTable();
    } else if (_dll->IsPackage()) {
        _table = plugins::second_generation::PackageRegistrations::At(_dll->Registrations().outputs, 0);
        if (_table == nullptr) throw ApplicationException(_fileName + kNoWriterRegistered);
    } else {
        throw ApplicationException(_fileName + kNotAPlugin);
    }
    // Only func_output is required; every other entry may be missing.
    if (_table == nullptr || _table->func_output == nullptr) throw ApplicationException(_fileName + kNoInterface);
}

void Backend::Unload() noexcept {
    // Cleared first, so that no pointer to the plug-in's table outlives this object's hold on the
    // DLL.
    _table = nullptr;
    // The last use in the process uninitialises and frees the DLL.
    _dll.reset();
}

PluginDescription Backend::Describe() {
    PluginDescription description;
    description.types = static_cast<OutputFlags>(_table->flag);
    // A package's writer without texts of its own goes by the package's.
    const plugins::second_generation::PackageRegistrations& package = _dll->Registrations();
    description.pluginName = TextOrEmpty(_table->name);
    if (description.pluginName.empty()) description.pluginName = package.name;
    description.pluginInfo = TextOrEmpty(_table->information);
    if (description.pluginInfo.empty()) description.pluginInfo = package.information;
    description.fileFilter = abi::JoinUtf16FileFilter(_table->filefilter);
    description.hasConfig = _table->func_config != nullptr;
    description.hasConfigText = _table->func_get_config_text != nullptr;
    description.keepsProjectConfig = (_table->flag & abi2::kOutputPluginProjectConfig) != 0;
    _keepsProjectConfig = description.keepsProjectConfig;
    return description;
}

std::wstring Backend::ConfigFilePath() const { return SecondGenerationConfigFilePathFor(_fileName); }

abi2::OutputProjectConfigFunc Backend::ProjectEntry(bool save) const noexcept {
    // Older tables end before the project entries; only the flag says they
    // are there, and the table may have changed since construction.
    if ((_table->flag & abi2::kOutputPluginProjectConfig) == 0) return nullptr;
    // May still be null with the flag set; callers treat that like a clear flag.
    return save ? _table->func_save_project_config : _table->func_load_project_config;
}

bool Backend::HandOver(abi2::OutputProjectConfigFunc entry, ProjectConfig& config) {
    ProjectFileHandOver handOver(config);
    bool accepted;
    {
        const auto turn = EnterDll();
        if (!turn) return false;
        accepted = IsTrue(entry(handOver.Record()));
    }
    return accepted && !handOver.Failed();
}

bool Backend::TakesConfig() { return ProjectEntry(false) != nullptr; }

// Returns false without calling the plug-in when it has no load entry or the bytes do not parse.
bool Backend::GiveConfig(std::span<std::uint8_t> stored) {
    const abi2::OutputProjectConfigFunc entry = ProjectEntry(false);
    if (entry == nullptr) return false;
    std::optional<ProjectConfig> config =
        ProjectConfig::Parse(std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
    // A file that is not such a file is not handed over half read.
    if (!config) return false;
    return HandOver(entry, *config);
}

std::optional<std::vector<std::uint8_t>> Backend::TakeConfig() {
    const abi2::OutputProjectConfigFunc entry = ProjectEntry(true);
    if (entry == nullptr) return std::nullopt;
    // The plug-in writes its whole configuration, as into a new project.
    ProjectConfig config;
    // Refused: the file stays as it was.
    if (!HandOver(entry, config)) return std::nullopt;
    // Copied char by char into bytes, the form GiveConfig parses.
    const std::string text = config.Serialize();
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

bool Backend::CallConfig(void* ownerWindow) {
    if (_table->func_config == nullptr) return false;
    const auto turn = EnterDll();
    if (!turn) return false;
    return IsTrue(_table->func_config(static_cast<HWND>(ownerWindow), _dll->Module()));
}

std::optional<std::wstring> Backend::CallConfigText() {
    if (_table->func_get_config_text == nullptr) return std::nullopt;
    const auto turn = EnterDll();
    if (!turn) return std::nullopt;
    const wchar_t* text = _table->func_get_config_text();
    // Copied before the turn ends: the text is the plug-in's and may change
    // with its next call.
    if (text == nullptr) return std::nullopt;
    return std::wstring(text);
}

std::unique_ptr<OutputJobCore> Backend::NewJob(IOutputInfo& info) { return std::make_unique<OutputJob>(info); }

DllTurns::Turn Backend::EnterDll() {
    return _dll->Turns().Enter(false, [this] { return _ending.load(); });
}

void Backend::EndCalls() noexcept { _ending = true; }

bool Backend::CallOutput(OutputJobCore& core) {
    OutputJob& job = static_cast<OutputJob&>(core);
    DllTurns& turns = _dll->Turns();
    // A job of another object on this DLL runs to its end first; this one
    // waits for it only while its own abort and this object's release
    // allow.
    const auto stopped = [this, &job] { return _ending.load() || job.IsAbort(); };
    const auto slot = turns.EnterJob(stopped);
    if (!slot) return false;
    const auto turn = turns.Enter(false, stopped);
    if (!turn) return false;
    // The job's callbacks run the caller's code with the turn given up.
    job.RunCallersOutside(turns);
    return IsTrue(_table->func_output(job.Record()));
}

}  // namespace kestrom::aviutl::plugins::output::second_generation
