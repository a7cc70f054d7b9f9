#pragma once

// FilterPlugin hosts one AviUtl filter: a first-generation .auf (32-bit, the
// editor's YC48 filters) or a second-generation .auf2 (64-bit), or a filter
// that a .aux2 package registers. The DLL's PE header decides which, not its
// name; a filter of the other bitness, or one the caller wants isolated,
// runs in a host process. Frames cross this surface as 32-bit top-down BGRA,
// audio as interleaved float, whatever the filter works in.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestrom/aviutl/plugins/export.hpp"
#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins {

// What a filter does (the bits of both generations, mapped onto one set).
enum class FilterFlags : std::int32_t {
    None = 0,
    Video = 1,       // processes images
    Audio = 2,       // processes audio
    Source = 4,      // makes the image or sound itself (a media object)
    FilterObject = 8,  // usable as a filter object: the image size is fixed there
    Resizes = 16,    // may change the image size
    Interlace = 32,  // a deinterlacer (first generation): reads source frames itself
};

namespace detail {
template <> struct IsFlagsEnum<FilterFlags> : std::true_type {};
}  // namespace detail

// The kinds of settings the editors show for a filter. Unknown is an item
// whose type the library does not know; it is listed with its name and
// cannot be set.
enum class FilterSettingKind : std::int32_t {
    Track = 0,
    Check = 1,
    Button = 2,
    Color = 3,
    Select = 4,
    File = 5,
    Data = 6,
    Group = 7,
    Text = 8,       // a single-line string, a multi-line text or a folder
    Separator = 9,  // a heading
    Unknown = 10,
};

// One item the user can set, in the plug-in's order.
struct FilterSetting {
    FilterSettingKind kind = FilterSettingKind::Unknown;
    std::wstring name;
    // Track: range, step and default (first generation: integers, step 1).
    // Check: default 0 or 1. Color: default 0xRRGGBB. Select: the default
    // choice's value.
    double minimum = 0, maximum = 0, step = 1, defaultValue = 0;
    // Select: the choices, by name and value.
    std::vector<std::pair<std::wstring, std::int32_t>> choices;
    // File: the dialog's filter list, pairs separated by NUL characters.
    std::wstring fileFilter;
    // Data: the size of the block in bytes.
    std::int32_t dataSize = 0;
    // Track groups and legacy forms keep their place: the index of the item
    // in Settings() is the index Value() takes.
};

// A setting's value: Track double, Check bool, Color std::uint32_t
// (0xRRGGBB), Select std::int32_t (the choice's value), File and Text
// std::wstring, Data bytes.
using FilterValue = std::variant<double, bool, std::uint32_t, std::int32_t, std::wstring, std::vector<std::uint8_t>>;

// Other frames of the source, for filters that read neighbours (first
// generation). Implemented by the caller.
class IFilterSource {
public:
    virtual ~IFilterSource() = default;
    virtual std::int32_t FrameCount() const = 0;
    virtual std::int32_t FrameWidth() const = 0;
    virtual std::int32_t FrameHeight() const = 0;
    // Frame `frame` as top-down BGRA of FrameWidth() x FrameHeight(); valid
    // until the next call. An empty span: the frame cannot be had.
    virtual std::span<const std::uint8_t> SourceFrame(std::int32_t frame) = 0;
};

// What the editor would know of the frame being processed.
struct FilterFrameContext {
    std::int32_t frame = 0;        // position in the clip
    std::int32_t frameCount = 1;
    std::int32_t rate = 30;        // frame rate as rate / scale
    std::int32_t scale = 1;
    std::int32_t sceneWidth = 0;   // the project's sizes; 0: the frame's
    std::int32_t sceneHeight = 0;
    std::int32_t sampleRate = 48000;
    IFilterSource* source = nullptr;  // other frames of the source, or null
};

// A processed frame: top-down BGRA of width x height.
struct FilterImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bgra;
};

// A processed frame in YC48 (the first generation's own form): six bytes a
// pixel (short y, cb, cr), rows of width pixels, top row first.
struct FilterImageYc48 {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::int16_t> yc48;  // width x height x 3 values
};

class KESTROM_AVIUTL_PLUGINS_API FilterPlugin {
public:
    // Loads the filter at `path`; `index` picks one of several filters in
    // one DLL (a list export or a package's registrations). Raises
    // ArgumentNullException ("path") for a null path, ArgumentOutOfRange-
    // Exception ("index") for an index the DLL does not have, and the load
    // errors of the other plug-in objects.
    explicit FilterPlugin(const wchar_t* path, std::int32_t index = 0);
    explicit FilterPlugin(const std::filesystem::path& path, std::int32_t index = 0);
    FilterPlugin(const wchar_t* path, std::int32_t index, const PluginHostOptions& options);
    FilterPlugin(const std::filesystem::path& path, std::int32_t index, const PluginHostOptions& options);
    FilterPlugin(const FilterPlugin&) = delete;
    FilterPlugin& operator=(const FilterPlugin&) = delete;
    FilterPlugin(FilterPlugin&&) = delete;
    FilterPlugin& operator=(FilterPlugin&&) = delete;
    virtual ~FilterPlugin();

    // The names of the filters a DLL carries, in index order.
    static std::vector<std::wstring> FilterNames(const std::filesystem::path& path,
                                                 const PluginHostOptions& options = {});

    std::wstring PluginFilePath() const;
    std::wstring PluginFileName() const;
    std::wstring PluginName() const;
    std::wstring PluginInfo() const;
    std::wstring ToString() const;
    FilterFlags FilterTypes() const;

    const std::vector<FilterSetting>& Settings() const;
    // By index in Settings() or by name (the first item of that name).
    // ArgumentOutOfRangeException for an index or track value out of range,
    // ArgumentException for an unknown name or a value of the wrong kind.
    FilterValue Value(std::int32_t item) const;
    void Value(std::int32_t item, const FilterValue& value);
    FilterValue Value(std::wstring_view name) const;
    void Value(std::wstring_view name, const FilterValue& value);

    // The first generation's on/off state (always true for the second).
    bool Active() const;
    void Active(bool value);

    bool HasConfig() const;
    // The filter's settings window; true when the user confirmed it.
    bool ShowConfig(void* ownerWindow = nullptr);

    // Top-down BGRA of width x height in (4 x width x height bytes), the
    // filtered frame out; the filter may change the size.
    FilterImage ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                             const FilterFrameContext& context = {});
    // The same into `result`, whose buffer is reused: it keeps its capacity,
    // so a caller that hands the same image in frame after frame pays no
    // fresh allocation, page faults or zero fill (what a new 1080p frame
    // costs is several times a simple filter's work). `bgra` may be
    // result.bgra itself. When the filter cannot run (disposed, or its host
    // gone), `result` is left empty (0 x 0), as the returning form; when the
    // filter fails, the exception leaves `result` unspecified.
    void ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                      const FilterFrameContext& context, FilterImage& result);
    // The same for callers that hold YC48 (width x height x 3 values).
    FilterImageYc48 ProcessImageYc48(std::span<const std::int16_t> yc48, std::int32_t width, std::int32_t height,
                                     const FilterFrameContext& context = {});
    // Interleaved float of `channels` channels in, the filtered samples out
    // (the same count). firstSample is the position of the first sample.
    std::vector<float> ProcessAudio(std::span<const float> samples, std::int32_t channels,
                                    std::int64_t firstSample, const FilterFrameContext& context = {});

    // The current values as text the caller may keep, and back; false when
    // the text is not a settings text of this filter.
    std::string SaveSettings() const;
    bool LoadSettings(std::string_view text);

    // Releases the filter; safe to call more than once.
    void Dispose();

protected:
    virtual void Dispose(bool disposing);

private:
    struct State;
    std::shared_ptr<State> _state;
    bool _disposed = false;
};

}  // namespace kestrom::aviutl::plugins
