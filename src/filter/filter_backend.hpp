#pragma once

// The small interface between FilterPlugin, which keeps the argument checks,
// the object's states and the error texts once, and the ways of hosting a
// filter behind it: a first-generation filter in process (32-bit builds), a
// second-generation one in process (64-bit builds), and either through a
// host process.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/filter_plugin.hpp"

namespace kestrom::aviutl::plugins::filter {

// How loading failed; the front raises the error that belongs to it.
enum class LoadFailure {
    None,
    NotAPlugin,        // the DLL does not load, or lacks its table export
    NoInterface,       // no table, or a required entry missing
    NoSuchIndex,       // the DLL has fewer filters than the index asks for
    InitializeFailed,  // the plug-in refused its initialisation
    HostTooOld,        // it asks for a newer host than the library claims
    Unsupported,       // a kind of filter the library cannot host (e.g. .eef)
    NoneRegistered,    // a package (.aux2) that registered no filter; the last (host answers are checked against it)
};

struct LoadResult {
    LoadFailure failure = LoadFailure::None;
    std::uint32_t requiredVersion = 0;  // with HostTooOld
    std::uint32_t hostVersion = 0;
    std::int32_t filterCount = 0;       // with NoSuchIndex
    std::wstring detail;                // what failed, in the plug-in's or the library's words
};

// What the filter says of itself, copied at load.
struct FilterDescription {
    FilterFlags types = FilterFlags::None;
    std::wstring name;
    std::wstring info;
    std::vector<FilterSetting> settings;
};

class FilterBackend {
public:
    virtual ~FilterBackend() = default;

    // Loads and sets up filter `index` of the DLL at `path`. Errors other
    // than the refusals of LoadResult are raised; the front then releases.
    virtual LoadResult Load(const std::wstring& path, std::int32_t index) = 0;
    // The names of the filters the DLL at `path` carries, in index order;
    // the backend is released afterwards. Without a list of its own: the
    // name of filter 0.
    virtual LoadResult ListNames(const std::wstring& path, std::vector<std::wstring>& names) {
        LoadResult loaded = Load(path, 0);
        if (loaded.failure == LoadFailure::None) names.push_back(Description().name);
        Release();
        return loaded;
    }
    // Releases the filter; safe on a partly loaded backend and more than once.
    // Values stay readable and settable afterwards (they are the host's).
    virtual void Release() noexcept = 0;
    virtual bool IsLoaded() const noexcept = 0;

    // The description may change after a call (a first-generation filter
    // rewrites its ranges and names); the front reads it afresh each time.
    virtual const FilterDescription& Description() const noexcept = 0;

    // Values by index in Description().settings; the front has checked the
    // index and the value's kind and range.
    virtual FilterValue Value(std::int32_t item) const = 0;
    virtual void SetValue(std::int32_t item, const FilterValue& value) = 0;

    virtual bool Active() const = 0;
    virtual void SetActive(bool value) = 0;

    virtual bool HasConfig() const noexcept = 0;
    virtual bool ShowConfig(void* ownerWindow) = 0;

    // Called only while loaded, with bgra.size() == 4 x width x height.
    // Fills `result`, keeping its buffer's capacity: a caller that hands the
    // same image back each frame spares the page faults of a fresh one.
    virtual void ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                              const FilterFrameContext& context, FilterImage& result) = 0;
    // The same, the result written into `room` instead when it fits (a
    // host's shared section, which may also hold `bgra`): true then, with
    // only result.width and height set; false: the result is in `result`.
    virtual bool ProcessImageToRoom(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                                    const FilterFrameContext& context, std::span<std::uint8_t> room,
                                    FilterImage& result) {
        ProcessImage(bgra, width, height, context, result);
        return false;
    }
    // The same into a new image.
    FilterImage ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                             const FilterFrameContext& context) {
        FilterImage result;
        ProcessImage(bgra, width, height, context, result);
        return result;
    }
    // By default through BGRA, the form second-generation filters work in
    // (filter_backend.cpp); the first generation works in YC48 itself.
    virtual FilterImageYc48 ProcessImageYc48(std::span<const std::int16_t> yc48, std::int32_t width,
                                             std::int32_t height, const FilterFrameContext& context);
    // samples.size() is a multiple of channels (> 0).
    virtual std::vector<float> ProcessAudio(std::span<const float> samples, std::int32_t channels,
                                            std::int64_t firstSample, const FilterFrameContext& context) = 0;
};

// The frame handed on unchanged (a filter that does no video); `bgra` may
// be result.bgra itself.
inline void HandOn(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height, FilterImage& result) {
    result.width = width;
    result.height = height;
    if (bgra.data() != result.bgra.data() || bgra.size() != result.bgra.size()) result.bgra.assign(bgra.begin(), bgra.end());
}

// The backend of the generation this build hosts in process.
std::unique_ptr<FilterBackend> MakeInProcessBackend();

}  // namespace kestrom::aviutl::plugins::filter
