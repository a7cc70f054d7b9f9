// FilterPlugin, the front of every way of hosting a filter: argument checks,
// the object's states and the error texts, once; the DLL's PE header picks
// the backend.

#include "kestrom/aviutl/plugins/filter_plugin.hpp"

#include <limits>
#include <string>

#include "bridge/host_connection.hpp"
#include "filter/filter_backend.hpp"
#include "filter/host_process/hosted_filter.hpp"
#include "filter/load_messages.hpp"
#include "filter/setting_values.hpp"
#include "filter/settings_text.hpp"
#include "platform/gdiplus_startup.hpp"
#include "platform/path_text.hpp"
#include "platform/pe_file.hpp"

namespace kestrom::aviutl::plugins {

namespace {

// A frame's side may be at most this many pixels.
constexpr std::int64_t kSideLimit = 1 << 16;

// The backend for the DLL at `path`: the machine its PE header names
// decides, not its name. Raises the refusals that need no loading.
std::unique_ptr<filter::FilterBackend> ChooseBackend(const std::wstring& path, const PluginHostOptions& options) {
    // The header is read without loading the DLL, so a file of the wrong machine can be refused or
    // sent to a host process first.
    const abi::PeMachine machine = platform::ReadFileMachine(path);
#if defined(_WIN64)
    constexpr abi::PeMachine kOwnMachine = abi::PeMachine::Amd64;
#else
    constexpr abi::PeMachine kOwnMachine = abi::PeMachine::I386;
#endif
    // First-generation (32-bit) filters run in a 32-bit caller's own
    // process only: no host program serves them yet.
    if (machine == abi::PeMachine::I386) {
        // In a 64-bit build this refuses every I386 file whatever the hosting option says, so past
        // this block an I386 file exists only in a 32-bit process that was not asked for
        // OutOfProcess.
        if (kOwnMachine != abi::PeMachine::I386) throw ApplicationException(path + filter::kOtherBitness);
        if (options.hosting == PluginHosting::OutOfProcess) {
            throw ApplicationException(path + filter::kNoHostedFilters);
        }
    }
    // An unrecognised machine does not count as other bitness; under Auto such a file goes to the
    // in-process loader, not to a host.
    const bool otherBitness = machine != abi::PeMachine::Unknown && machine != kOwnMachine;
    // Fixed at 64 bits because the I386 files have all been refused or kept in process by now.
    const bridge::HostBitness bitness = bridge::HostBitness::Bits64;
    // Auto without a host program installed refuses a filter of the other
    // bitness as before there were host processes.
    const bool hosted = options.hosting == PluginHosting::OutOfProcess ||
                        (otherBitness && options.hosting == PluginHosting::Auto &&
                         !bridge::FindHostProgram(bitness, options.hostFolder).empty());
    // For example, an Amd64 DLL in a 32-bit process under Auto is hosted when a host program is
    // found, and falls through to the bitness refusal below when none is.
    if (hosted) {
        // A file that is no image goes to the 64-bit host, whose loader
        // refuses it; without that host it is refused here.
        if (machine == abi::PeMachine::Unknown && bridge::FindHostProgram(bitness, options.hostFolder).empty()) {
            throw ArgumentException(path + filter::kNotAPlugin, L"path");
        }
        return std::make_unique<filter::HostedFilter>(bitness, options);
    }
    // Reached when the hosting option rules out a host process, or when Auto found no host
    // program.
    if (otherBitness) throw ApplicationException(path + filter::kOtherBitness);
#if defined(_WIN64)
    // As the editor does, GDI+ runs before any plug-in loads. A file that is
    // no image of this machine goes to the loader, which refuses it.
    platform::StartGdiplusForPlugins();
    return filter::MakeInProcessBackend();
#else
    // The first generation's filters: .auf (and the .eef files the backend
    // refuses with its own message).
    platform::StartGdiplusForPlugins();
    // Left here are I386 files and ones with no recognised machine; Amd64 files were hosted or
    // refused above.
    return filter::MakeInProcessBackend();
#endif
}

// Raises the error that belongs to a refused load.
void RaiseLoadFailure(const filter::LoadResult& loaded, const std::wstring& path, std::int32_t index) {
    // Bad paths and indices become argument errors, while a plug-in that was found but cannot be
    // used becomes an ApplicationException. A result of None returns, so callers can pass every
    // load result through here.
    switch (loaded.failure) {
        case filter::LoadFailure::None: return;
        case filter::LoadFailure::NotAPlugin: throw ArgumentException(path + filter::kNotAPlugin, L"path");
        case filter::LoadFailure::NoneRegistered: throw ArgumentException(path + filter::kNoFilterRegistered, L"path");
        case filter::LoadFailure::NoInterface: throw ApplicationException(path + filter::kNoInterface);
        case filter::LoadFailure::InitializeFailed: throw ApplicationException(path + filter::kInitFailed);
        case filter::LoadFailure::HostTooOld:
            throw ApplicationException(path + filter::HostTooOldText(loaded.requiredVersion, loaded.hostVersion));
        case filter::LoadFailure::NoSuchIndex:
            throw ArgumentOutOfRangeException(L"index", index, filter::NoSuchIndexText(path, loaded.filterCount));
        case filter::LoadFailure::Unsupported:
            // The backend's own words win when it gave any; the fixed text is only the fallback.
            throw ApplicationException(path + (loaded.detail.empty() ? std::wstring(filter::kUnsupported)
                                                                     : L" : " + loaded.detail));
    }
}

// Stops at the first bad field. Zero is accepted for frame, sceneWidth and sceneHeight, but rate,
// scale, frameCount and sampleRate must be at least 1.
void CheckContext(const FilterFrameContext& context) {
    // The argument named in the error is the whole context; the text tells which field. The 64-bit
    // parameter takes each field's value without narrowing.
    const auto refuse = [](std::int64_t actual, const wchar_t* what) {
        throw ArgumentOutOfRangeException(L"context", actual, what);
    };
    if (context.rate <= 0) refuse(context.rate, L"context.rate が 0 以下です。");
    if (context.scale <= 0) refuse(context.scale, L"context.scale が 0 以下です。");
    if (context.frame < 0) refuse(context.frame, L"context.frame が 0 未満です。");
    if (context.frameCount < 1) refuse(context.frameCount, L"context.frameCount が 1 未満です。");
    if (context.sceneWidth < 0) refuse(context.sceneWidth, L"context.sceneWidth が 0 未満です。");
    if (context.sceneHeight < 0) refuse(context.sceneHeight, L"context.sceneHeight が 0 未満です。");
    if (context.sampleRate <= 0) refuse(context.sampleRate, L"context.sampleRate が 0 以下です。");
}

// The perPixel count is in buffer elements, not bytes: 4 for BGRA bytes, 3 for YC48 16-bit values.
// A 1920 x 1080 frame thus needs 8294400 or 6220800 elements.
void CheckSize(std::int32_t width, std::int32_t height, std::size_t elements, std::int64_t perPixel,
               const wchar_t* bufferName) {
    if (width <= 0 || width > kSideLimit) {
        throw ArgumentOutOfRangeException(L"width", width, L"width が 1 - 65536 の外です。");
    }
    if (height <= 0 || height > kSideLimit) {
        throw ArgumentOutOfRangeException(L"height", height, L"height が 1 - 65536 の外です。");
    }
    // The 64-bit perPixel comes first so that the whole product is computed in 64 bits: 4 x 65536
    // x 65536 is 17179869184, far past 32 bits. The side limits above bound it.
    if (static_cast<std::int64_t>(elements) != perPixel * width * height) {
        throw ArgumentException(std::wstring(bufferName) + L" の大きさが width × height の画像に合いません。",
                                bufferName);
    }
}

}  // namespace

// Held by shared_ptr so that a running call can keep its own reference while the FilterPlugin goes
// away. Release leaves the backend object in place, because values are still read from and written
// to it afterwards.
struct FilterPlugin::State {
    std::wstring _filePath;
    std::wstring _fileName;
    std::unique_ptr<filter::FilterBackend> _backend;
    // The description as it stood when the filter was released.
    filter::FilterDescription _released;

    void Load(const wchar_t* path, std::int32_t index, const PluginHostOptions& options);
    void Release() noexcept {
        // There is no backend when Load threw before or while choosing one.
        if (!_backend) return;
        if (_backend->IsLoaded()) {
            try {
                // Must be copied before the backend lets go. The loaded test keeps a later call
                // from replacing the copy once the filter is released.
                _released = _backend->Description();
            } catch (...) {
                // A copy that fails (memory) leaves the last description empty.
            }
        }
        // Runs for a backend that is not loaded too, since a load that failed halfway may still
        // hold something.
        _backend->Release();
    }
    bool Loaded() const noexcept { return _backend && _backend->IsLoaded(); }
    // While loaded this refers to the backend's live description, which a call may rewrite; after
    // release it refers to the saved copy. The methods here therefore ask for it anew instead of
    // storing it.
    const filter::FilterDescription& Description() const noexcept {
        return Loaded() ? _backend->Description() : _released;
    }
    const std::vector<FilterSetting>& Settings() const noexcept { return Description().settings; }
    // Returns the index unchanged once checked, so that it can be passed straight on to Get or
    // Set. With 3 settings, 0 to 2 pass and 3 raises.
    std::int32_t Item(std::int32_t item) const {
        const auto count = static_cast<std::int32_t>(Settings().size());
        if (item < 0 || item >= count) {
            throw ArgumentOutOfRangeException(L"item", item,
                                              L"item が設定項目の範囲(0 - " + std::to_wstring(count - 1) + L")の外です。");
        }
        return item;
    }
    // Turns a name into an index, after which both ways of addressing a setting share Get and Set.
    std::int32_t Item(std::wstring_view name) const {
        const auto found = filter::FindSetting(Settings(), name);
        if (!found) throw ArgumentException(L"設定項目 " + std::wstring(name) + L" はありません。", L"name");
        return *found;
    }
    // The index must have passed Item, as the vector access is unchecked. Settings whose kind
    // carries no value are refused here, before the backend is asked.
    FilterValue Get(std::int32_t item) const {
        if (!filter::HoldsValue(Settings()[static_cast<std::size_t>(item)].kind)) {
            throw ArgumentException(L"この設定項目は値を持ちません。", L"item");
        }
        return _backend->Value(item);
    }
    void Set(std::int32_t item, const FilterValue& value) {
        // What CheckedValue returns is stored, not the caller's value directly; this is where the
        // front meets the backend's demand for a checked kind and range.
        _backend->SetValue(item, filter::CheckedValue(Settings()[static_cast<std::size_t>(item)], value, L"value"));
    }
};

void FilterPlugin::State::Load(const wchar_t* path, std::int32_t index, const PluginHostOptions& options) {
    // Has to precede the string's construction, which is undefined for a null pointer.
    if (path == nullptr) throw ArgumentNullException(L"path");
    if (index < 0) throw ArgumentOutOfRangeException(L"index", index, L"index が 0 未満です。");
    const std::wstring fullPath(path);
    // Stored before loading starts, so the constructor's catch block can release a backend that
    // fails partway.
    _backend = ChooseBackend(fullPath, options);
    RaiseLoadFailure(_backend->Load(fullPath, index), fullPath, index);
    // Recorded only after the load was accepted.
    _filePath = fullPath;
    _fileName = platform::FileNamePart(fullPath);
}

FilterPlugin::FilterPlugin(const wchar_t* path, std::int32_t index) : FilterPlugin(path, index, PluginHostOptions{}) {}

// The temporary string lives until the delegated constructor returns, and Load copies the path, so
// no pointer to it is kept.
FilterPlugin::FilterPlugin(const std::filesystem::path& path, std::int32_t index)
    : FilterPlugin(path.wstring().c_str(), index, PluginHostOptions{}) {}

FilterPlugin::FilterPlugin(const wchar_t* path, std::int32_t index, const PluginHostOptions& options)
    : _state(std::make_shared<State>()) {
    try {
        _state->Load(path, index, options);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the partly loaded
        // filter is released here before the error goes on.
        _state->Release();
        throw;
    }
}

FilterPlugin::FilterPlugin(const std::filesystem::path& path, std::int32_t index, const PluginHostOptions& options)
    : FilterPlugin(path.wstring().c_str(), index, options) {}

FilterPlugin::~FilterPlugin() {
    // After an explicit Dispose there is nothing left to release. The State itself is freed with
    // its last reference, which may belong to a call still running.
    if (!_disposed) Dispose(false);
}

void FilterPlugin::Dispose() {
    Dispose(true);
    _disposed = true;
}

// Explicit disposal and destruction do the same work, so the flag is ignored.
void FilterPlugin::Dispose(bool /*disposing*/) { _state->Release(); }

// Needs no FilterPlugin object: a temporary backend lists the names and is gone on return.
std::vector<std::wstring> FilterPlugin::FilterNames(const std::filesystem::path& path, const PluginHostOptions& options) {
    const std::wstring fullPath = path.wstring();
    std::unique_ptr<filter::FilterBackend> backend = ChooseBackend(fullPath, options);
    std::vector<std::wstring> names;
    const filter::LoadResult listed = backend->ListNames(fullPath, names);
    // Comes before the raise, so a refused listing is released as well. ListNames may already have
    // released the backend, which the interface allows to happen twice.
    backend->Release();
    RaiseLoadFailure(listed, fullPath, 0);
    return names;
}

std::wstring FilterPlugin::PluginFilePath() const { return _state->_filePath; }
std::wstring FilterPlugin::PluginFileName() const { return _state->_fileName; }
std::wstring FilterPlugin::PluginName() const { return _state->Description().name; }
std::wstring FilterPlugin::PluginInfo() const { return _state->Description().info; }
std::wstring FilterPlugin::ToString() const { return _state->Description().name; }
FilterFlags FilterPlugin::FilterTypes() const { return _state->Description().types; }
const std::vector<FilterSetting>& FilterPlugin::Settings() const { return _state->Settings(); }

// Item raises for a bad index before Get or Set touches the backend. After disposal the saved
// description still supplies the settings for that check.
FilterValue FilterPlugin::Value(std::int32_t item) const { return _state->Get(_state->Item(item)); }
void FilterPlugin::Value(std::int32_t item, const FilterValue& value) { _state->Set(_state->Item(item), value); }
FilterValue FilterPlugin::Value(std::wstring_view name) const { return _state->Get(_state->Item(name)); }
void FilterPlugin::Value(std::wstring_view name, const FilterValue& value) { _state->Set(_state->Item(name), value); }

// Needs no loaded test: a successful constructor has set the backend, and Release keeps the
// object.
bool FilterPlugin::Active() const { return _state->_backend->Active(); }
void FilterPlugin::Active(bool value) { _state->_backend->SetActive(value); }

// False after disposal, without asking the backend.
bool FilterPlugin::HasConfig() const { return _state->Loaded() && _state->_backend->HasConfig(); }

bool FilterPlugin::ShowConfig(void* ownerWindow) {
    // The dialog's message loop may dispose or destroy this object: the
    // state lives on until the dialog returns.
    const std::shared_ptr<State> state = _state;
    if (!state->Loaded()) return false;
    return state->_backend->ShowConfig(ownerWindow);
}

FilterImage FilterPlugin::ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                                       const FilterFrameContext& context) {
    // Starts from an empty image, so each call allocates; the overload taking a result lets a
    // caller reuse its buffer between frames.
    FilterImage result;
    ProcessImage(bgra, width, height, context, result);
    return result;
}

void FilterPlugin::ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                                const FilterFrameContext& context, FilterImage& result) {
    // Arguments are checked before the loaded state, so a disposed object still raises for a wrong
    // buffer size or context.
    CheckSize(width, height, bgra.size(), 4, L"bgra");
    CheckContext(context);
    // This reference keeps the backend alive if the object is destroyed while the filter runs.
    const std::shared_ptr<State> state = _state;
    if (!state->Loaded()) {
        // A released filter answers with a 0 x 0 image and no pixels instead of raising; clearing
        // the vector keeps its capacity for the caller.
        result.width = result.height = 0;
        result.bgra.clear();
        return;
    }
    state->_backend->ProcessImage(bgra, width, height, context, result);
}

FilterImageYc48 FilterPlugin::ProcessImageYc48(std::span<const std::int16_t> yc48, std::int32_t width,
                                               std::int32_t height, const FilterFrameContext& context) {
    // Three 16-bit values per pixel, counted as elements: a 2 x 2 image needs 12.
    CheckSize(width, height, yc48.size(), 3, L"yc48");
    CheckContext(context);
    const std::shared_ptr<State> state = _state;
    if (!state->Loaded()) return {};
    return state->_backend->ProcessImageYc48(yc48, width, height, context);
}

std::vector<float> FilterPlugin::ProcessAudio(std::span<const float> samples, std::int32_t channels,
                                              std::int64_t firstSample, const FilterFrameContext& context) {
    // Must come first, as the next check divides by it.
    if (channels <= 0) throw ArgumentOutOfRangeException(L"channels", channels, L"channels が 1 未満です。");
    // With 2 channels, 8 samples make 4 sample frames, while 7 are refused.
    if (samples.size() % static_cast<std::size_t>(channels) != 0) {
        throw ArgumentException(L"samples の数が channels の倍数ではありません。", L"samples");
    }
    // The limit of 2147483647 applies to sample frames per channel, not to the total: stereo input
    // may hold twice as many samples.
    if (samples.size() / static_cast<std::size_t>(channels) > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw ArgumentException(L"samples が多すぎます。", L"samples");
    }
    if (firstSample < 0) throw ArgumentOutOfRangeException(L"firstSample", firstSample, L"firstSample が 0 未満です。");
    CheckContext(context);
    const std::shared_ptr<State> state = _state;
    // An empty block passes the checks above and returns empty without reaching the backend.
    if (!state->Loaded() || samples.empty()) return {};
    return state->_backend->ProcessAudio(samples, channels, firstSample, context);
}

std::string FilterPlugin::SaveSettings() const {
    const auto& settings = _state->Settings();
    std::vector<FilterValue> values;
    values.reserve(settings.size());
    for (std::size_t i = 0; i < settings.size(); ++i) {
        // A setting without a value gets a false placeholder, so that values[i] still belongs to
        // settings[i]; leaving it out would shift every later value by one.
        values.push_back(filter::HoldsValue(settings[i].kind) ? _state->_backend->Value(static_cast<std::int32_t>(i))
                                                               : FilterValue(false));
    }
    return filter::WriteSettingsText(settings, values);
}

bool FilterPlugin::LoadSettings(std::string_view text) {
    // The whole text is read before anything is set, so text that cannot be read returns false
    // with the current values untouched.
    const auto values = filter::ReadSettingsText(text, _state->Settings());
    if (!values) return false;
    // Each pair carries the setting's index; a setting with no pair keeps its current value.
    for (const auto& [item, value] : *values) _state->_backend->SetValue(item, value);
    return true;
}

}  // namespace kestrom::aviutl::plugins
