// InputPlugin: loading the DLL, describing it, its dialog, and release.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <utility>

#include "input/input_plugin_state.hpp"
#include "plugin_abi/file_filter.hpp"
#include "platform/ansi_text.hpp"
#include "platform/gdiplus_startup.hpp"
#include "platform/path_text.hpp"

namespace kestrom::aviutl::plugins {

namespace {

const wchar_t* const kNotAPlugin = L" は有効なAviUtl入力プラグインではありません。";
const wchar_t* const kNoInterface = L" からインタフェースを取得できませんでした。";
const wchar_t* const kInitFailed = L" の初期化に失敗しました。";

// Release steps 3 and 4: exitFunc if the plug-in was initialised, then the
// unload; each clears its own resource.
void ExitAndUnload(abi::INPUT_PLUGIN_TABLE*& pi, bool& initialized, platform::ModuleHandle& module) noexcept {
    if (pi != nullptr) {
        if (initialized && pi->exitFunc != nullptr) pi->exitFunc();
        initialized = false;
        pi = nullptr;
    }
    module.reset();
}

}  // namespace

void InputPlugin::State::Load(const wchar_t* auiPath) {
    if (auiPath == nullptr) throw ArgumentNullException(L"auiPath");
    const std::wstring path(auiPath);

    // As the editor does, GDI+ runs before any plug-in loads.
    platform::StartGdiplusForPlugins();
    _hPlugin = platform::ModuleHandle::Load(path);
    if (!_hPlugin) throw ArgumentException(path + kNotAPlugin, L"auiPath");
    auto getTable = _hPlugin.Export<abi::GetInputPluginTableFunc>(abi::kGetInputPluginTableName);
    if (getTable == nullptr) throw ArgumentException(path + kNotAPlugin, L"auiPath");

    _pi = getTable();
    if (_pi == nullptr || _pi->openFunc == nullptr || _pi->closeFunc == nullptr || _pi->infoGetFunc == nullptr) {
        throw ApplicationException(path + kNoInterface);
    }
    if (_pi->initFunc != nullptr && _pi->initFunc() == 0) throw ApplicationException(path + kInitFailed);
    _pluginInitialized = true;

    _filePath = path;
    _fileName = platform::FileNamePart(path);
    _types = static_cast<InputFlags>(_pi->typeFlags);
    _pluginName = platform::FromAnsi(_pi->pluginName);
    _pluginInfo = platform::FromAnsi(_pi->pluginInfo);
    _fileFilter = platform::FromAnsi(abi::JoinFileFilter(_pi->fileFilter));

    // Zero-filled: the record is cleared again before every file, the two
    // output formats are filled whole when used.
    _mediaInfoBase = std::make_unique<abi::INPUT_INFO>();
    _mediaImageDecompressFormat = std::make_unique<BITMAPV4HEADER>();
    _mediaAudioDecompressFormat = std::make_unique<WAVEFORMATEX>();
}

// Each step tests and clears its own resource, so a partly built object and
// a second run are both safe.
void InputPlugin::State::Release() noexcept {
    try {
        CloseMediaFile();
    } catch (...) {
        // Release never fails; a close that raised leaves nothing we can mend.
    }
    // A plug-in that refused to close still has its handle; it dies with the DLL.
    _mediaHandle = nullptr;
    _mediaInfo.reset();
    _mediaFilePath.reset();
    CloseMediaFileVideo();
    CloseMediaFileAudio();

    _mediaAudioDecompressFormat.reset();
    _mediaImageDecompressFormat.reset();
    _mediaInfoBase.reset();

    {
        std::lock_guard lock(_callMutex);
        if (_runningCalls > 0) {
            // Unloading now would pull the code out from under the dialog.
            if (_pi != nullptr) {
                _releasedPi = std::exchange(_pi, nullptr);
                _releasedPluginInitialized = std::exchange(_pluginInitialized, false);
            }
            if (_hPlugin) _releasedPlugin = std::move(_hPlugin);
            return;
        }
    }
    ExitAndUnload(_pi, _pluginInitialized, _hPlugin);
}

bool InputPlugin::State::ShowConfig(void* ownerWindow) {
    abi::InputConfigFunc configFunc;
    HMODULE module;
    {
        std::lock_guard lock(_callMutex);
        if (_pi == nullptr || _pi->configFunc == nullptr) return false;
        configFunc = _pi->configFunc;
        module = _hPlugin.get();
        ++_runningCalls;
    }
    struct CallScope {
        State& state;
        ~CallScope() { state.EndPluginCall(); }
    } scope{*this};
    // The plug-in receives its own module handle as the instance argument.
    return configFunc(static_cast<HWND>(ownerWindow), module) != 0;
}

void InputPlugin::State::EndPluginCall() noexcept {
    abi::INPUT_PLUGIN_TABLE* pi = nullptr;
    bool initialized = false;
    platform::ModuleHandle module;
    {
        std::lock_guard lock(_callMutex);
        if (--_runningCalls > 0) return;
        pi = std::exchange(_releasedPi, nullptr);
        initialized = std::exchange(_releasedPluginInitialized, false);
        module = std::move(_releasedPlugin);
    }
    // A release that came during the call is finished now.
    ExitAndUnload(pi, initialized, module);
}

InputPlugin::InputPlugin(const wchar_t* auiPath) : _state(std::make_shared<State>()) {
    try {
        _state->Load(auiPath);
    } catch (...) {
        _state->Release();
        throw;
    }
}

InputPlugin::InputPlugin(const std::filesystem::path& auiPath) : InputPlugin(auiPath.wstring().c_str()) {}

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
InputFlags InputPlugin::InputTypes() const { return _state->_types; }
std::wstring InputPlugin::PluginName() const { return _state->_pluginName; }
std::wstring InputPlugin::FileFilter() const { return _state->_fileFilter; }
std::wstring InputPlugin::PluginInfo() const { return _state->_pluginInfo; }
std::wstring InputPlugin::ToString() const { return _state->_pluginName; }

// Read from the table at every call; false once the plug-in is released.
bool InputPlugin::HasConfig() const { return _state->_pi != nullptr && _state->_pi->configFunc != nullptr; }

Yuy2ScaleType InputPlugin::Yuy2Scale() const { return _state->_yuy2Scale; }
void InputPlugin::Yuy2Scale(Yuy2ScaleType value) { _state->_yuy2Scale = value; }

bool InputPlugin::ShowConfig(void* ownerWindow) {
    // Nothing of this object is touched once the dialog runs.
    const std::shared_ptr<State> state = _state;
    return state->ShowConfig(ownerWindow);
}

bool InputPlugin::OpenMediaFile(const wchar_t* filePath) { return _state->OpenMediaFile(filePath); }
bool InputPlugin::OpenMediaFile(const std::filesystem::path& filePath) {
    return _state->OpenMediaFile(filePath.wstring().c_str());
}
bool InputPlugin::CloseMediaFile() { return _state->CloseMediaFile(); }
bool InputPlugin::IsMediaFileOpened() const { return _state->_mediaInfo != nullptr; }
std::optional<std::wstring> InputPlugin::MediaFilePath() const { return _state->_mediaFilePath; }
std::shared_ptr<const IInputInfo> InputPlugin::MediaFileInfo() const { return _state->_mediaInfo; }

InputPlugin::Buffer InputPlugin::ReadMediaFileImage(std::int32_t frame) { return _state->ReadMediaFileImage(frame); }
InputPlugin::Buffer InputPlugin::ReadMediaFileAudio(std::int32_t start, std::int32_t length) {
    return _state->ReadMediaFileAudio(start, length);
}

InputPlugin::Buffer MakeBuffer(std::size_t size) { return std::make_shared<std::vector<std::uint8_t>>(size); }

}  // namespace kestrom::aviutl::plugins
