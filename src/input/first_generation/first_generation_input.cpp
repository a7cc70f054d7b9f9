// The first-generation backend: loading the DLL, describing it, its dialog,
// release, and what the front asks of every backend.

#include "input/first_generation/first_generation_input.hpp"

#include <utility>

#include "plugin_abi/file_filter.hpp"
#include "platform/ansi_text.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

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

LoadResult FirstGenerationInput::Load(const std::wstring& path) {
    _hPlugin = platform::ModuleHandle::Load(path);
    if (!_hPlugin) return {LoadFailure::NotAPlugin};
    auto getTable = _hPlugin.Export<abi::GetInputPluginTableFunc>(abi::kGetInputPluginTableName);
    if (getTable == nullptr) return {LoadFailure::NotAPlugin};

    _pi = getTable();
    if (_pi == nullptr || _pi->openFunc == nullptr || _pi->closeFunc == nullptr || _pi->infoGetFunc == nullptr) {
        return {LoadFailure::NoInterface};
    }
    if (_pi->initFunc != nullptr && _pi->initFunc() == 0) return {LoadFailure::InitializeFailed};
    _pluginInitialized = true;

    _description.types = static_cast<InputFlags>(_pi->typeFlags);
    _description.name = platform::FromAnsi(_pi->pluginName);
    _description.info = platform::FromAnsi(_pi->pluginInfo);
    _description.fileFilter = platform::FromAnsi(abi::JoinFileFilter(_pi->fileFilter));

    // Zero-filled: the record is cleared again before every file, the output
    // format is filled whole when used.
    _mediaInfoBase = std::make_unique<abi::INPUT_INFO>();
    _mediaImageDecompressFormat = std::make_unique<BITMAPV4HEADER>();
    return {};
}

// Each step tests and clears its own resource, so a partly built object and
// a second run are both safe.
void FirstGenerationInput::Release() noexcept {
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

// Read from the table at every call; false once the plug-in is released.
bool FirstGenerationInput::HasConfig() const noexcept { return _pi != nullptr && _pi->configFunc != nullptr; }

bool FirstGenerationInput::ShowConfig(void* ownerWindow) {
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
        FirstGenerationInput& state;
        ~CallScope() { state.EndPluginCall(); }
    } scope{*this};
    // The plug-in receives its own module handle as the instance argument.
    return configFunc(static_cast<HWND>(ownerWindow), module) != 0;
}

void FirstGenerationInput::EndPluginCall() noexcept {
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

// A first-generation file has one track of each kind it declares: only
// track 0 can be chosen. Another choice fails as an open of a file without
// that track does: the file open before is closed, and the plug-in is not
// asked to open the new one.
bool FirstGenerationInput::OpenMediaFile(const std::wstring& path, std::int32_t videoTrack,
                                         std::int32_t audioTrack) {
    if (videoTrack == 0 && audioTrack == 0) return OpenFile(path.c_str());
    CloseMediaFile();
    // A file whose close the plug-in refused is abandoned, as by any open.
    _mediaHandle = nullptr;
    _mediaInfo.reset();
    _mediaFilePath.reset();
    return false;
}

std::int32_t FirstGenerationInput::VideoTrackCount() const { return HasOpenMedia(InputMediaFlags::Video) ? 1 : 0; }
std::int32_t FirstGenerationInput::AudioTrackCount() const { return HasOpenMedia(InputMediaFlags::Audio) ? 1 : 0; }

Buffer FirstGenerationInput::ReadMediaFileImage(std::int32_t frame, Yuy2ScaleType yuy2Scale) {
    // Read at every frame: a change of Yuy2Scale applies to the next read.
    _yuy2Scale = yuy2Scale;
    return ReadImage(frame);
}

InputPlugin::Buffer MakeBuffer(std::size_t size) { return std::make_shared<std::vector<std::uint8_t>>(size); }

std::unique_ptr<InputBackend> MakeInProcessBackend() { return std::make_unique<FirstGenerationInput>(); }

}  // namespace kestrom::aviutl::plugins::input
