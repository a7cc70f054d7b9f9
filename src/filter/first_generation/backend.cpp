/*
 * Hosts one filter table of a loaded DLL and runs images or audio through it. Load copies the
 * table into a record, wires up the helper table, edit state and window, then lets the filter
 * initialise; Release undoes this in reverse. A video call passes through BeginCall,
 * EnsureBuffers, the conversion into _edit, RunVideo and the conversion back, and the order
 * matters because the buffers are sized from limits grown earlier in the call. _state is shared
 * throughout: messages are sent through it, and the filter receives its address as editp. Because
 * the filter can write to its record, host members are restored around its callbacks and the
 * description is rebuilt after setting changes.
 */
#include "filter/first_generation/backend.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <stdexcept>
#include <utility>

#include "filter/first_generation/filter_ini.hpp"
#include "filter/first_generation/filter_tables.hpp"
#include "filter/first_generation/frame_limits.hpp"
#include "filter/first_generation/settings_window.hpp"
#include "filter/load_messages.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/float_to_pcm16.hpp"
#include "pixels/yc48_to_bgra.hpp"
#include "platform/ansi_text.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {
namespace {

// Starts with a space because it is appended directly to the plug-in's path.
constexpr const wchar_t* kBadResultText = L" が処理結果として範囲外の画像を返しました。";

// Accepts both separators. A path without one comes back whole, and a path ending in one gives an
// empty name.
std::wstring FileNameOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The extended editing plug-in's filters (.eef) export the same table name
// but return its own, larger records.
bool IsExtendedEditFilter(const std::wstring& path) {
    const std::wstring name = FileNameOf(path);
    // Without this check, size() - 4 would wrap around for a shorter name and substr would throw.
    if (name.size() < 4) return false;
    std::wstring suffix = name.substr(name.size() - 4);
    for (wchar_t& c : suffix) c = static_cast<wchar_t>(std::towlower(c));
    return suffix == L".eef";
}

// The pitch is in pixels, at 6 bytes each, so the span includes the padding right of the image. A
// pitch of 1920 with 1080 rows gives 12,441,600 bytes. Casting the pitch first makes the whole
// product size_t arithmetic.
std::span<const std::uint8_t> Bytes(const abi::PIXEL_YC* pixels, std::int32_t pitch, std::int32_t rows) {
    return {reinterpret_cast<const std::uint8_t*>(pixels), static_cast<std::size_t>(pitch) * rows * 6};
}

std::span<std::uint8_t> Bytes(const YcBuffer& buffer) {
    return {reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.bytes()};
}

LoadResult Failed(LoadFailure failure) {
    LoadResult result;
    result.failure = failure;
    return result;
}

}  // namespace

// Load gives the filter the address of _exfunc, so the table is filled once here and has to stay
// in place as long as a filter is loaded.
FirstGenerationFilterBackend::FirstGenerationFilterBackend() { FillExfunc(_exfunc); }

// Release may already have run; its flags then keep the exit callbacks and the unregistering from
// happening twice.
FirstGenerationFilterBackend::~FirstGenerationFilterBackend() { Release(); }

// Appends to names without clearing it. The strings are converted while module is still in scope,
// because table->name points into the DLL.
LoadResult FirstGenerationFilterBackend::ListNames(const std::wstring& path, std::vector<std::wstring>& names) {
    if (IsExtendedEditFilter(path)) return Failed(LoadFailure::Unsupported);
    platform::ModuleHandle module = platform::ModuleHandle::Load(path);
    if (!module) return Failed(LoadFailure::NotAPlugin);
    const FilterTables tables = ReadFilterTables(module);
    if (!tables.hasExport) return Failed(LoadFailure::NotAPlugin);
    if (tables.tables.empty()) return Failed(LoadFailure::NoInterface);
    for (const abi::FILTER* table : tables.tables) names.push_back(platform::FromAnsi(table->name));
    return {};
}

// A failed load leaves what was set up so far in place. Release takes it down again, using
// _initialised and _registered to tell how far this got.
LoadResult FirstGenerationFilterBackend::Load(const std::wstring& path, std::int32_t index) {
    _path = path;
    if (IsExtendedEditFilter(path)) {
        LoadResult refused = Failed(LoadFailure::Unsupported);
        refused.detail = L"拡張編集のフィルタ(.eef)は拡張編集の内部を必要とするため読み込めません。";
        return refused;
    }
    _module = platform::ModuleHandle::Load(path);
    if (!_module) return Failed(LoadFailure::NotAPlugin);
    const FilterTables tables = ReadFilterTables(_module);
    if (!tables.hasExport) return Failed(LoadFailure::NotAPlugin);
    if (tables.tables.empty()) return Failed(LoadFailure::NoInterface);
    // With three tables, indexes 0 to 2 pass; index 3 fails and reports a filterCount of 3, so the
    // caller can tell the valid range.
    if (index < 0 || static_cast<std::size_t>(index) >= tables.tables.size()) {
        LoadResult missing = Failed(LoadFailure::NoSuchIndex);
        missing.filterCount = static_cast<std::int32_t>(tables.tables.size());
        return missing;
    }
    _record = std::make_unique<FilterRecord>(*tables.tables[static_cast<std::size_t>(index)]);
    abi::FILTER* fp = _record->fp();
    // The flag is set whatever the DLL's table says, to agree with _state.active below. SetActive
    // keeps the two in step afterwards.
    fp->flag |= abi::kFilterFlagActive;
    // The editor marks the second and later tables of one DLL.
    if (index > 0) fp->flag |= 0x10000;
    fp->exfunc = &_exfunc;
    fp->dll_hinst = _module.get();
    fp->dll_path = nullptr;  // not in a sub-folder of the editor's plug-ins

    _state.record = _record.get();
    _state.active = true;
    try {
        _state.iniPath = FilterIniPath(FileNameOf(path), _record->Name());
    } catch (const std::runtime_error&) {
        // No per-user folder: the ini helpers answer failure, the filter
        // still loads.
        _state.iniPath.clear();
    }
    _state.iniSection = _record->Name();
    // The lambda captures this, so Release clears it before the module goes.
    _state.windowUpdate = [this] {
        _record->RestoreHostMembers();
        RefreshDescription();
    };
    // Registration, window and fp->hwnd all come before func_init, so that the filter's start-up
    // code already finds them in place.
    RegisterEditState(_state);
    _registered = true;
    _window.Create(_state, nullptr);
    _state.window = _window.get();
    fp->hwnd = _window.get();

    // A missing func_init counts as success. After a failure _initialised stays false, so Release
    // sends no exit message and does not call func_exit.
    if (fp->func_init != nullptr && !fp->func_init(fp)) {
        return Failed(LoadFailure::InitializeFailed);
    }
    _initialised = true;
    _record->RestoreHostMembers();
    // Extended data starts from the filter's defaults, which func_init may
    // have set; the library keeps no profiles to restore from.
    if ((fp->flag & abi::kFilterFlagExData) != 0 && fp->ex_data_ptr != nullptr && fp->ex_data_def != nullptr &&
        fp->ex_data_size > 0) {
        // The size is checked to be positive first, since a negative one would become a huge count
        // in the cast. The copy also precedes the init message, so its handler sees the defaults.
        std::memcpy(fp->ex_data_ptr, fp->ex_data_def, static_cast<std::size_t>(fp->ex_data_size));
    }
    SendFilterMessage(_state, abi::kWmFilterInit);
    _record->RestoreHostMembers();
    RefreshDescription();
    // Set last. Until then NotifyChanged returns at once and button presses are ignored, so a
    // value set during initialisation does not call back into a half-prepared filter.
    _loaded = true;
    return {};
}

// The order is filter callbacks first, then window and registration, then the module, so that the
// DLL's code is still there while anything may call it.
void FirstGenerationFilterBackend::Release() noexcept {
    if (_initialised) {
        // Cleared before the callbacks, so a nested or later Release does not run them again.
        _initialised = false;
        // An exception leaving a noexcept function would end the process, so it is dropped here
        // and the rest of the teardown still runs.
        try {
            // Sent only if BeginCall announced a file before, which keeps open and close messages
            // paired.
            if (_openSource.has_value()) SendFilterMessage(_state, abi::kWmFilterFileClose);
            SendFilterMessage(_state, abi::kWmFilterExit);
            abi::FILTER* fp = _record->fp();
            if (fp->func_exit != nullptr) fp->func_exit(fp);
        } catch (...) {
        }
        // Emptied so that the first call after another Load announces its source again.
        _openSource.reset();
    }
    _window.reset();
    _state.window = nullptr;
    if (_registered) {
        UnregisterEditState(_state);
        _registered = false;
    }
    _state.windowUpdate = nullptr;
    _state.sources.Clear();
    _state.filteringCache.frames.clear();
    if (_record) {
        // The names and arrays the record points at lived in the DLL.
        abi::FILTER* fp = _record->fp();
        // The record itself outlives Release, and Record() still returns it, so its pointers to
        // the helper table and window are cleared.
        fp->exfunc = nullptr;
        fp->hwnd = nullptr;
    }
    _module.reset();
    _loaded = false;
}

// Builds the new description aside and moves it in at the end, so an exception on the way leaves
// the previous one intact.
void FirstGenerationFilterBackend::RefreshDescription() {
    FilterDescription description;
    description.types = _record->Types();
    description.name = _record->Name();
    description.info = _record->Information();
    _record->AppendSettings(description.settings);
    _description = std::move(description);
}

// Items number the tracks first and the checks after them. With 3 tracks and 2 checks, items 0 to
// 2 are tracks, item 3 is check 0 and item 4 is check 1. Tracks are returned as double, checks as
// bool.
FilterValue FirstGenerationFilterBackend::Value(std::int32_t item) const {
    const std::int32_t tracks = _record->TrackCount();
    if (item < tracks) return static_cast<double>(_record->Track(item));
    return _record->Check(item - tracks) != 0;
}

void FirstGenerationFilterBackend::SetValue(std::int32_t item, const FilterValue& value) {
    const std::int32_t tracks = _record->TrackCount();
    if (item < tracks) {
        // A track needs a double; std::get throws for a bool. Halves round away from zero, so 2.5
        // becomes 3 and -2.5 becomes -3.
        _record->SetTrack(item, static_cast<std::int32_t>(std::lround(std::get<double>(value))));
        // The status tells func_update which control changed: a base value for the kind plus the
        // index within that kind.
        NotifyChanged(abi::kFilterUpdateStatusTrack + item);
        return;
    }
    const std::int32_t check = item - tracks;
    // A value that is not a bool counts as off instead of throwing.
    const bool on = std::holds_alternative<bool>(value) ? std::get<bool>(value) : false;
    // A button stores no state: false does nothing, and true sends a command without going through
    // NotifyChanged.
    if (_record->IsButton(check)) {
        // Setting a button presses it, as a click in the editor's window does.
        if (on && _loaded) {
            SendFilterMessage(_state, WM_COMMAND,
                              abi::kMidFilterButton + static_cast<WPARAM>(_record->ButtonNumber(check)));
            _record->RestoreHostMembers();
            RefreshDescription();
        }
        return;
    }
    _record->SetCheck(check, on);
    NotifyChanged(abi::kFilterUpdateStatusCheck + check);
}

// Calls func_update first and then sends the two messages. The description is rebuilt last,
// because the filter may change other values in response.
void FirstGenerationFilterBackend::NotifyChanged(int status) {
    if (!_loaded) return;
    abi::FILTER* fp = _record->fp();
    _record->RestoreHostMembers();
    if (fp->func_update != nullptr) fp->func_update(fp, status);
    SendFilterMessage(_state, abi::kWmFilterChangeParam);
    SendFilterMessage(_state, abi::kWmFilterUpdate);
    _record->RestoreHostMembers();
    RefreshDescription();
}

// The always-active flag wins over the switch. The null check lets this be asked before a record
// exists.
bool FirstGenerationFilterBackend::Active() const {
    return _state.active || (_record && (_record->filter().flag & abi::kFilterFlagAlwaysActive) != 0);
}

// Needs the record that Load creates. Setting the current state again, or switching an
// always-active filter, returns before any message is sent.
void FirstGenerationFilterBackend::SetActive(bool value) {
    abi::FILTER* fp = _record->fp();
    if ((fp->flag & abi::kFilterFlagAlwaysActive) != 0 || _state.active == value) return;
    _state.active = value;
    fp->flag = value ? (fp->flag | abi::kFilterFlagActive) : (fp->flag & ~abi::kFilterFlagActive);
    // The state and the flag are already updated here, so they agree even when the filter is not
    // told.
    if (!_loaded) return;
    SendFilterMessage(_state, abi::kWmFilterChangeActive);
    SendFilterMessage(_state, abi::kWmFilterUpdate);
}

bool FirstGenerationFilterBackend::HasConfig() const noexcept {
    if (!_record || (_record->filter().flag & abi::kFilterFlagNoConfig) != 0) return false;
    // A window procedure alone is enough, since such a filter may draw its own controls.
    return _record->TrackCount() > 0 || _record->CheckCount() > 0 || _record->filter().func_WndProc != nullptr;
}

bool FirstGenerationFilterBackend::ShowConfig(void* ownerWindow) {
    if (!_loaded || !HasConfig()) return false;
    const HWND owner = static_cast<HWND>(ownerWindow);
    // The file dialogs the filter opens from its window belong to the caller's.
    SetDialogOwner(owner);
    // Edits in the window go through SetValue, so they reach func_update and the messages just as
    // changes by the caller do.
    const SettingsCalls calls{[this](std::int32_t item, const FilterValue& value) { SetValue(item, value); }};
    return RunSettingsWindow(_state, owner, calls);
}

bool FirstGenerationFilterBackend::ProcessesVideo() const noexcept {
    return Active() && (_record->filter().flag & abi::kFilterFlagAudioFilter) == 0;
}

void FirstGenerationFilterBackend::BeginCall(const FilterFrameContext& context, std::int32_t width,
                                             std::int32_t height) {
    _state.frame = context.frame;
    // The source's own count wins. Without a source the count is at least 1, even if the context
    // says 0.
    _state.frameCount = context.source != nullptr ? context.source->FrameCount() : std::max(context.frameCount, 1);
    _state.rate = context.rate;
    _state.scale = context.scale;
    _state.frameWidth = width;
    _state.frameHeight = height;
    // The source can be larger than the image passed in, so the limits must cover both before
    // EnsureBuffers sizes the buffers.
    if (context.source != nullptr) GrowFrameLimits(context.source->FrameWidth(), context.source->FrameHeight());
    // A new source is a new file to the filter.
    if (!_openSource.has_value() || *_openSource != context.source) {
        if (_openSource.has_value()) SendFilterMessage(_state, abi::kWmFilterFileClose);
        _openSource = context.source;
        // Frames kept from the previous source are dropped before the filter hears of the new one,
        // so it cannot be given old pictures.
        _state.sources.Clear();
        _state.filteringCache.frames.clear();
        SendFilterMessage(_state, abi::kWmFilterFileOpen);
    }
}

// Sizes both buffers to the current limits, not to the image, so images of varying size share
// them. Call it after the limits have grown. New buffers do not keep the old contents.
void FirstGenerationFilterBackend::EnsureBuffers() {
    const FrameLimits limits = CurrentFrameLimits();
    if (_edit && _edit.pitch() == limits.maxWidth && _edit.rows() == limits.maxHeight) return;
    _edit = YcBuffer(limits.maxWidth, limits.maxHeight);
    _temp = YcBuffer(limits.maxWidth, limits.maxHeight);
    _state.sources.Clear();
}

void FirstGenerationFilterBackend::FillProcInfo(abi::FILTER_PROC_INFO& info, const FilterFrameContext& context,
                                                std::int32_t width, std::int32_t height) {
    info = abi::FILTER_PROC_INFO{};
    info.ycp_edit = _edit.data();
    info.ycp_temp = _temp.data();
    info.w = width;
    info.h = height;
    info.max_w = _edit.pitch();
    info.max_h = _edit.rows();
    info.frame = context.frame;
    info.frame_n = _state.frameCount;
    // w and h describe the image being filtered, org_w and org_h the source's frame; without a
    // source both pairs are the same.
    info.org_w = context.source != nullptr ? context.source->FrameWidth() : width;
    info.org_h = context.source != nullptr ? context.source->FrameHeight() : height;
    info.editp = &_state;
    info.yc_size = static_cast<std::int32_t>(sizeof(abi::PIXEL_YC));
    // In bytes, while max_w is in pixels: 1920 pixels of 6 bytes give 11520.
    info.line_size = info.max_w * info.yc_size;
}

FirstGenerationFilterBackend::Processed FirstGenerationFilterBackend::RunVideo(const FilterFrameContext& context,
                                                                              std::int32_t width,
                                                                              std::int32_t height) {
    abi::FILTER_PROC_INFO info;
    FillProcInfo(info, context, width, height);
    abi::FILTER* fp = _record->fp();
    _record->RestoreHostMembers();
    // A filter without func_proc counts as successful and leaves the image as it was.
    BOOL ok = TRUE;
    if (fp->func_proc != nullptr) {
        // The destructor ends the source access that the caller began, even when func_proc throws.
        struct EndSources {
            SourceFrames& sources;
            ~EndSources() { sources.End(); }
        } end{_state.sources};
        ok = fp->func_proc(fp, &info);
    }
    _record->RestoreHostMembers();
    if (!ok) throw ApplicationException(_path + kVideoFailed);
    // The filter may have swapped the two buffers and changed the size.
    if (info.ycp_edit == _temp.data()) {
        // After the swap _edit again owns the result, so the code below need not know which buffer
        // the filter chose. A pointer to neither buffer is refused, since its size and lifetime
        // are unknown.
        std::swap(_edit, _temp);
    } else if (info.ycp_edit != _edit.data()) {
        throw ApplicationException(_path + kBadResultText);
    }
    // The conversions trust these sizes when reading _edit, so a width of 1921 at a pitch of 1920
    // is refused. Zero is allowed and gives an empty image.
    if (info.w < 0 || info.h < 0 || info.w > _edit.pitch() || info.h > _edit.rows()) {
        throw ApplicationException(_path + kBadResultText);
    }
    // Points into _edit without copying, so the caller must convert it before the next call reuses
    // the buffer.
    return Processed{_edit.data(), _edit.pitch(), info.w, info.h};
}

void FirstGenerationFilterBackend::ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width,
                                                std::int32_t height, const FilterFrameContext& context,
                                                FilterImage& result) {
    // An inactive filter or an audio filter passes the image on and is sent no messages.
    if (!ProcessesVideo()) return HandOn(bgra, width, height, result);
    GrowFrameLimits(width, height);
    BeginCall(context, width, height);
    EnsureBuffers();
    // A deinterlacer and a filter that asks for no initial data fetch their
    // frames themselves.
    const std::int32_t flag = _record->filter().flag;
    // If either flag is set, _edit keeps whatever an earlier call left in it.
    if ((flag & (abi::kFilterFlagNoInitData | abi::kFilterFlagInterlaceFilter)) == 0) {
        kernels::BgraToYc48(bgra, Bytes(_edit), width, height, static_cast<std::int64_t>(_edit.pitch()) * 6);
    }
    CurrentFrame current;
    current.frame = context.frame;
    current.width = width;
    current.height = height;
    current.bgra = bgra;
    // Must precede RunVideo: it supplies the input as the current frame, for filters that fetch
    // frames while func_proc runs.
    _state.sources.Begin(context.source, current, _state.frameCount);
    const Processed out = RunVideo(context, width, height);
    // The input (maybe result.bgra itself) was read into the filter's buffers before this.
    result.bgra.resize(static_cast<std::size_t>(out.width) * 4 * static_cast<std::size_t>(out.height));
    result.width = out.width;
    result.height = out.height;
    kernels::Yc48ToBgra(Bytes(out.pixels, out.pitch, out.height), result.bgra, out.width, out.height,
                        static_cast<std::int64_t>(out.pitch) * 6);
}

FilterImageYc48 FirstGenerationFilterBackend::ProcessImageYc48(std::span<const std::int16_t> yc48,
                                                               std::int32_t width, std::int32_t height,
                                                               const FilterFrameContext& context) {
    if (!ProcessesVideo()) {
        return FilterImageYc48{width, height, std::vector<std::int16_t>(yc48.begin(), yc48.end())};
    }
    GrowFrameLimits(width, height);
    BeginCall(context, width, height);
    EnsureBuffers();
    const std::int32_t flag = _record->filter().flag;
    if ((flag & (abi::kFilterFlagNoInitData | abi::kFilterFlagInterlaceFilter)) == 0) {
        // Input rows are packed, while buffer rows are a pitch apart, and the offsets count int16
        // values on one side and pixels on the other. With width 100 and pitch 128, row 3 is read
        // from value 900 and written to pixel 384, 600 bytes long.
        for (std::int32_t y = 0; y < height; ++y) {
            std::memcpy(_edit.data() + static_cast<std::size_t>(y) * _edit.pitch(),
                        yc48.data() + static_cast<std::size_t>(y) * width * 3, static_cast<std::size_t>(width) * 6);
        }
    }
    CurrentFrame current;
    current.frame = context.frame;
    current.width = width;
    current.height = height;
    current.yc48 = yc48;
    _state.sources.Begin(context.source, current, _state.frameCount);
    const Processed out = RunVideo(context, width, height);
    FilterImageYc48 image{out.width, out.height,
                          std::vector<std::int16_t>(static_cast<std::size_t>(out.width) * 3 * out.height)};
    // Packs the rows again, using the size the filter returned. The result owns its samples, so
    // later calls do not alter it.
    for (std::int32_t y = 0; y < out.height; ++y) {
        std::memcpy(image.yc48.data() + static_cast<std::size_t>(y) * out.width * 3,
                    out.pixels + static_cast<std::size_t>(y) * out.pitch, static_cast<std::size_t>(out.width) * 6);
    }
    return image;
}

std::vector<float> FirstGenerationFilterBackend::ProcessAudio(std::span<const float> samples, std::int32_t channels,
                                                              std::int64_t, const FilterFrameContext& context) {
    if (!Active() || (_record->filter().flag & abi::kFilterFlagAudioFilter) == 0) {
        return std::vector<float>(samples.begin(), samples.end());
    }
    // Audio has no picture size, so the one from the last video call is passed back in unchanged.
    BeginCall(context, _state.frameWidth, _state.frameHeight);
    _audio.assign(samples.size(), 0);
    kernels::FloatToPcm16(samples, _audio);
    abi::FILTER_PROC_INFO info{};
    info.frame = context.frame;
    info.frame_n = _state.frameCount;
    info.audiop = _audio.data();
    // Counts samples per channel: 2000 interleaved values in 2 channels give 1000. channels must
    // not be zero.
    info.audio_n = static_cast<std::int32_t>(samples.size() / static_cast<std::size_t>(channels));
    info.audio_ch = channels;
    info.editp = &_state;
    info.yc_size = static_cast<std::int32_t>(sizeof(abi::PIXEL_YC));
    abi::FILTER* fp = _record->fp();
    _record->RestoreHostMembers();
    const BOOL ok = fp->func_proc != nullptr ? fp->func_proc(fp, &info) : TRUE;
    _record->RestoreHostMembers();
    if (!ok) throw ApplicationException(_path + kAudioFailed);
    // The filter edits _audio in place, and the output is always as long as the input; a changed
    // audio_n is not read back.
    std::vector<float> out(samples.size());
    kernels::Pcm16ToFloatSamples(_audio, out);
    return out;
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
