// InputPlugin, the front of every way of hosting an input plug-in: argument
// checks, the object's states and the error texts, once; the plug-in's
// generation, read from its PE header, picks the backend.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <string>

#include "input/host_process/hosted_input.hpp"
#include "input/input_backend.hpp"
#include "platform/gdiplus_startup.hpp"
#include "platform/path_text.hpp"
#include "platform/pe_file.hpp"

namespace kestrom::aviutl::plugins {

namespace {

const wchar_t* const kNotAPlugin = L" は有効なAviUtl入力プラグインではありません。";
const wchar_t* const kNoInterface = L" からインタフェースを取得できませんでした。";
const wchar_t* const kInitFailed = L" の初期化に失敗しました。";
const wchar_t* const kNoReaderRegistered = L" は入力プラグインを登録していません。";
#if defined(_WIN64)
// A 64-bit process cannot load a 32-bit DLL.
constexpr abi::PeMachine kOtherBitness = abi::PeMachine::I386;
const wchar_t* const kOtherBitnessText =
    L" は32ビットのプラグインです。64ビット版のライブラリでは読み込めません。";
#else
constexpr abi::PeMachine kOtherBitness = abi::PeMachine::Amd64;
const wchar_t* const kOtherBitnessText =
    L" は64ビットのプラグインです。32ビット版のライブラリでは読み込めません。";
#endif

std::wstring HostTooOldText(const input::LoadResult& loaded) {
    return L" はバージョン " + std::to_wstring(loaded.requiredVersion) + L" 以上のホストを必要とします(このライブラリは " +
           std::to_wstring(loaded.hostVersion) + L")。";
}

}  // namespace

struct InputPlugin::State {
    std::wstring _filePath;
    std::wstring _fileName;
    input::PluginDescription _description;
    Yuy2ScaleType _yuy2Scale = Yuy2ScaleType::Full;
    std::unique_ptr<input::InputBackend> _backend;

    void Load(const wchar_t* auiPath, const PluginHostOptions& options);
    void Release() noexcept {
        if (_backend) _backend->Release();
    }
    bool Loaded() const noexcept { return _backend && _backend->IsLoaded(); }
    // The open file's description, when it has `kind`.
    bool HasOpenMedia(InputMediaFlags kind) const {
        if (!Loaded()) return false;
        const auto info = _backend->MediaFileInfo();
        return info != nullptr && HasFlag(info->InputTypes(), kind);
    }
};

void InputPlugin::State::Load(const wchar_t* auiPath, const PluginHostOptions& options) {
    if (auiPath == nullptr) throw ArgumentNullException(L"auiPath");
    const std::wstring path(auiPath);
    // File names do not decide; the machine the DLL is built for does. A
    // file that is no PE image goes to the loader, which refuses it.
    const abi::PeMachine machine = platform::ReadFileMachine(path);
    const bool otherBitness = machine == kOtherBitness;
    // The host program of the plug-in's own bitness; a file that is no
    // image goes to this build's host, whose loader refuses it.
    const bool is64 = machine == abi::PeMachine::Amd64 || (machine != abi::PeMachine::I386 && sizeof(void*) == 8);
    const bridge::HostBitness bitness = is64 ? bridge::HostBitness::Bits64 : bridge::HostBitness::Bits32;
    // Auto without a host program installed refuses a plug-in of the other
    // bitness as before there were host processes.
    const bool hosted = options.hosting == PluginHosting::OutOfProcess ||
                        (otherBitness && options.hosting == PluginHosting::Auto &&
                         !bridge::FindHostProgram(bitness, options.hostFolder).empty());
    // Without that host program (a folder holding only the other bitness's)
    // such a file is refused here with the loader's message, as in process.
    if (hosted && machine == abi::PeMachine::Unknown && bridge::FindHostProgram(bitness, options.hostFolder).empty()) {
        throw ArgumentException(path + kNotAPlugin, L"auiPath");
    }
    if (hosted) {
        _backend = std::make_unique<input::HostedInput>(bitness, options);
    } else {
        if (otherBitness) throw ApplicationException(path + kOtherBitnessText);
        // As the editor does, GDI+ runs before any plug-in loads.
        platform::StartGdiplusForPlugins();
        _backend = input::MakeInProcessBackend();
    }
    const input::LoadResult loaded = _backend->Load(path);
    switch (loaded.failure) {
        case input::LoadFailure::None: break;
        case input::LoadFailure::NotAPlugin: throw ArgumentException(path + kNotAPlugin, L"auiPath");
        case input::LoadFailure::NoInterface: throw ApplicationException(path + kNoInterface);
        case input::LoadFailure::InitializeFailed: throw ApplicationException(path + kInitFailed);
        case input::LoadFailure::HostTooOld: throw ApplicationException(path + HostTooOldText(loaded));
        case input::LoadFailure::NoneRegistered: throw ArgumentException(path + kNoReaderRegistered, L"auiPath");
    }
    _filePath = path;
    _fileName = platform::FileNamePart(path);
    _description = _backend->Description();
}

InputPlugin::InputPlugin(const wchar_t* auiPath) : InputPlugin(auiPath, PluginHostOptions{}) {}

InputPlugin::InputPlugin(const std::filesystem::path& auiPath) : InputPlugin(auiPath.wstring().c_str()) {}

InputPlugin::InputPlugin(const wchar_t* auiPath, const PluginHostOptions& options) : _state(std::make_shared<State>()) {
    try {
        _state->Load(auiPath, options);
    } catch (...) {
        _state->Release();
        throw;
    }
}

InputPlugin::InputPlugin(const std::filesystem::path& auiPath, const PluginHostOptions& options)
    : InputPlugin(auiPath.wstring().c_str(), options) {}

InputPlugin::~InputPlugin() {
    if (!_disposed) Dispose(false);
}

void InputPlugin::Dispose() {
    Dispose(true);
    _disposed = true;
}

void InputPlugin::Dispose(bool /*disposing*/) { _state->Release(); }

std::wstring InputPlugin::PluginFilePath() const { return _state->_filePath; }
std::wstring InputPlugin::PluginFileName() const { return _state->_fileName; }
InputFlags InputPlugin::InputTypes() const { return _state->_description.types; }
std::wstring InputPlugin::PluginName() const { return _state->_description.name; }
std::wstring InputPlugin::FileFilter() const { return _state->_description.fileFilter; }
std::wstring InputPlugin::PluginInfo() const { return _state->_description.info; }
std::wstring InputPlugin::ToString() const { return _state->_description.name; }

// Read from the plug-in at every call; false once it is released.
bool InputPlugin::HasConfig() const { return _state->Loaded() && _state->_backend->HasConfig(); }

Yuy2ScaleType InputPlugin::Yuy2Scale() const { return _state->_yuy2Scale; }
void InputPlugin::Yuy2Scale(Yuy2ScaleType value) { _state->_yuy2Scale = value; }

bool InputPlugin::ShowConfig(void* ownerWindow) {
    // Nothing of this object is touched once the dialog runs: its message
    // loop may dispose or destroy it, and the state lives on until the
    // dialog returns.
    const std::shared_ptr<State> state = _state;
    if (!state->Loaded()) return false;
    return state->_backend->ShowConfig(ownerWindow);
}

bool InputPlugin::OpenMediaFile(const wchar_t* filePath) { return OpenMediaFile(filePath, 0, 0); }
bool InputPlugin::OpenMediaFile(const std::filesystem::path& filePath) {
    return OpenMediaFile(filePath.wstring().c_str(), 0, 0);
}
bool InputPlugin::OpenMediaFile(const std::filesystem::path& filePath, std::int32_t videoTrack,
                                std::int32_t audioTrack) {
    return OpenMediaFile(filePath.wstring().c_str(), videoTrack, audioTrack);
}

bool InputPlugin::OpenMediaFile(const wchar_t* filePath, std::int32_t videoTrack, std::int32_t audioTrack) {
    // Nothing else happens before these: a file already open stays open.
    if (filePath == nullptr) throw ArgumentNullException(L"filePath");
    if (videoTrack < 0) throw ArgumentOutOfRangeException(L"videoTrack", videoTrack, L"videoTrack が 0 未満です。");
    if (audioTrack < 0) throw ArgumentOutOfRangeException(L"audioTrack", audioTrack, L"audioTrack が 0 未満です。");
    if (!_state->Loaded()) return false;  // released
    return _state->_backend->OpenMediaFile(filePath, videoTrack, audioTrack);
}

bool InputPlugin::CloseMediaFile() { return _state->Loaded() && _state->_backend->CloseMediaFile(); }
bool InputPlugin::IsMediaFileOpened() const { return MediaFileInfo() != nullptr; }
std::optional<std::wstring> InputPlugin::MediaFilePath() const {
    return _state->Loaded() ? _state->_backend->MediaFilePath() : std::nullopt;
}
std::shared_ptr<const IInputInfo> InputPlugin::MediaFileInfo() const {
    return _state->Loaded() ? _state->_backend->MediaFileInfo() : nullptr;
}
std::int32_t InputPlugin::VideoTrackCount() const { return _state->Loaded() ? _state->_backend->VideoTrackCount() : 0; }
std::int32_t InputPlugin::AudioTrackCount() const { return _state->Loaded() ? _state->_backend->AudioTrackCount() : 0; }

InputPlugin::Buffer InputPlugin::ReadMediaFileImage(std::int32_t frame) {
    if (!_state->HasOpenMedia(InputMediaFlags::Video)) return nullptr;
    // Never passed to the plug-in.
    if (frame < 0) return nullptr;
    return _state->_backend->ReadMediaFileImage(frame, _state->_yuy2Scale);
}

InputPlugin::Buffer InputPlugin::ReadMediaFileAudio(std::int32_t start, std::int32_t length) {
    if (!_state->HasOpenMedia(InputMediaFlags::Audio)) return nullptr;
    if (start < 0 || length < 0) return nullptr;
    // A separate 1-byte buffer holding 0; the plug-in is not asked.
    if (length == 0) return std::make_shared<std::vector<std::uint8_t>>(1);
    return _state->_backend->ReadMediaFileAudio(start, length);
}

}  // namespace kestrom::aviutl::plugins
