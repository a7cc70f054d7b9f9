#include "kestrom/aviutl/plugins/output_plugin.hpp"

#include "bridge/host_connection.hpp"
#include "output/config_location.hpp"
#include "output/host_process/hosted_output.hpp"
#include "output/load_messages.hpp"
#include "output/output_host.hpp"
#include "platform/path_text.hpp"
#include "platform/pe_file.hpp"

#if defined(_WIN64)
#include "output/second_generation/backend.hpp"
#else
#include "output/first_generation/backend.hpp"
#endif

namespace kestrom::aviutl::plugins {

struct OutputPlugin::State {
    // Shared with every running call into the plug-in, which keeps it alive
    // past a destruction from another thread, from inside the job or from
    // the dialog.
    std::shared_ptr<output::OutputHost> host;
};

namespace {

// The generation is the DLL's PE machine, read before anything loads it;
// a file that is no PE image goes to the loader, which refuses it with the
// usual message. Plug-ins of the other bitness cannot run in this process.
std::unique_ptr<output::OutputBackend> MakeBackend(const std::wstring& path, const std::wstring& fileName,
                                                  const PluginHostOptions& options) {
    const abi::PeMachine machine = platform::ReadFileMachine(path);
    constexpr abi::PeMachine otherMachine = sizeof(void*) == 8 ? abi::PeMachine::I386 : abi::PeMachine::Amd64;
    // In a host process of the plug-in's bitness when asked, or when the
    // bitness needs it and the host program is there; a file that is no
    // image goes to this build's host, whose loader refuses it.
    const bool is64 = machine == abi::PeMachine::Amd64 || (machine != abi::PeMachine::I386 && sizeof(void*) == 8);
    const bridge::HostBitness bitness = is64 ? bridge::HostBitness::Bits64 : bridge::HostBitness::Bits32;
    if (options.hosting == PluginHosting::OutOfProcess ||
        (machine == otherMachine && options.hosting == PluginHosting::Auto &&
         !bridge::FindHostProgram(bitness, options.hostFolder).empty())) {
        // Without that host program (a folder holding only the other
        // bitness's) such a file is refused here with the loader's message,
        // as in process.
        if (machine == abi::PeMachine::Unknown && bridge::FindHostProgram(bitness, options.hostFolder).empty()) {
            throw ApplicationException(fileName + output::kNotAPlugin);
        }
        return std::make_unique<output::HostedOutput>(path, fileName, bitness, options);
    }
#if defined(_WIN64)
    if (machine == abi::PeMachine::I386) throw ApplicationException(fileName + output::kOtherBitness);
    return std::make_unique<output::second_generation::Backend>(path, fileName);
#else
    if (machine == abi::PeMachine::Amd64) throw ApplicationException(fileName + output::kOtherBitness);
    return std::make_unique<output::first_generation::Backend>(path, fileName);
#endif
}

std::shared_ptr<output::OutputHost> MakeHost(const wchar_t* auoPath, const PluginHostOptions& options) {
    if (auoPath == nullptr) throw ArgumentNullException(L"auoPath");
    std::wstring path = auoPath;
    std::wstring fileName = platform::FileNamePart(path);
    std::unique_ptr<output::OutputBackend> backend = MakeBackend(path, fileName, options);
    return std::make_shared<output::OutputHost>(std::move(path), std::move(fileName), std::move(backend));
}

}  // namespace

OutputPlugin::OutputPlugin(const wchar_t* auoPath) : OutputPlugin(auoPath, PluginHostOptions{}) {}

OutputPlugin::OutputPlugin(const wchar_t* auoPath, const PluginHostOptions& options)
    : _state(std::make_unique<State>(State{MakeHost(auoPath, options)})) {}

OutputPlugin::OutputPlugin(const std::filesystem::path& auoPath, const PluginHostOptions& options)
    : OutputPlugin(auoPath.c_str(), options) {}

OutputPlugin::OutputPlugin(const std::filesystem::path& auoPath) : OutputPlugin(auoPath.c_str()) {}

OutputPlugin::~OutputPlugin() { Dispose(false); }

std::wstring OutputPlugin::PluginFilePath() const { return _state->host->FilePath(); }
std::wstring OutputPlugin::PluginFileName() const { return _state->host->FileName(); }
OutputFlags OutputPlugin::OutputTypes() const { return _state->host->Description().types; }
std::wstring OutputPlugin::PluginName() const { return _state->host->Description().pluginName; }
std::wstring OutputPlugin::FileFilter() const { return _state->host->Description().fileFilter; }
std::wstring OutputPlugin::PluginInfo() const { return _state->host->Description().pluginInfo; }
bool OutputPlugin::HasConfig() const { return _state->host->Description().hasConfig; }
std::wstring OutputPlugin::ToString() const { return PluginName(); }

Yuy2ScaleType OutputPlugin::Yuy2Scale() const { return _state->host->Yuy2Scale(); }
void OutputPlugin::Yuy2Scale(Yuy2ScaleType value) { _state->host->Yuy2Scale(value); }
Yuy2UVType OutputPlugin::Yuy2UV() const { return _state->host->Yuy2UV(); }
void OutputPlugin::Yuy2UV(Yuy2UVType value) { _state->host->Yuy2UV(value); }
std::int32_t OutputPlugin::ReadAheadDepth() const { return _state->host->ReadAheadDepth(); }
void OutputPlugin::ReadAheadDepth(std::int32_t depth) { _state->host->ReadAheadDepth(depth); }

const std::wstring& OutputPlugin::ConfigDataDirPath() { return output::ConfigDataDir(); }
std::wstring OutputPlugin::PluginConfigFilePath() const { return _state->host->PluginConfigFilePath(); }

// Each operation that calls into the plug-in holds its own copy of the host:
// an object destroyed meanwhile (from the dialog's message loop, from inside
// the job, or from another thread) leaves the module loaded under the
// running call, which releases it, and the host, when it returns. Nothing
// of this object is touched after the call.

bool OutputPlugin::LoadPluginConfig() {
    const std::shared_ptr<output::OutputHost> host = _state->host;
    return host->LoadPluginConfig();
}

bool OutputPlugin::SavePluginConfig() {
    const std::shared_ptr<output::OutputHost> host = _state->host;
    return host->SavePluginConfig();
}

bool OutputPlugin::ShowConfig(void* ownerWindow) {
    const std::shared_ptr<output::OutputHost> host = _state->host;
    return host->ShowConfig(ownerWindow);
}

std::optional<std::wstring> OutputPlugin::ConfigText() {
    const std::shared_ptr<output::OutputHost> host = _state->host;
    return host->ConfigText();
}

bool OutputPlugin::Execute(IOutputInfo* info) {
    const std::shared_ptr<output::OutputHost> host = _state->host;
    return host->Execute(info);
}

void OutputPlugin::Dispose() { Dispose(true); }

void OutputPlugin::Dispose(bool disposing) { _state->host->CleanUp(disposing); }

}  // namespace kestrom::aviutl::plugins
