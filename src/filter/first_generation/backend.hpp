#pragma once

// A first-generation filter (.auf) in process: one table of the DLL copied
// into a host-owned FILTER with its value arrays, the helper table, a hidden
// window of its own, and the YC48 buffers of the library's pitch. Frames
// arrive as BGRA (or YC48) and are converted with the editor's formulas;
// audio arrives as float and crosses as 16-bit samples.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "filter/filter_backend.hpp"
#include "filter/first_generation/edit_state.hpp"
#include "filter/first_generation/filter_record.hpp"
#include "filter/first_generation/filter_window.hpp"
#include "filter/first_generation/yc_buffer.hpp"
#include "platform/module_handle.hpp"
#include "plugin_abi/filter_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

class FirstGenerationFilterBackend final : public FilterBackend {
public:
    FirstGenerationFilterBackend();
    ~FirstGenerationFilterBackend() override;

    LoadResult Load(const std::wstring& path, std::int32_t index) override;
    // The names of every table of the DLL, without setting any up.
    LoadResult ListNames(const std::wstring& path, std::vector<std::wstring>& names) override;
    void Release() noexcept override;
    bool IsLoaded() const noexcept override { return _loaded; }
    const FilterDescription& Description() const noexcept override { return _description; }

    FilterValue Value(std::int32_t item) const override;
    void SetValue(std::int32_t item, const FilterValue& value) override;
    bool Active() const override;
    void SetActive(bool value) override;
    bool HasConfig() const noexcept override;
    bool ShowConfig(void* ownerWindow) override;

    using FilterBackend::ProcessImage;
    void ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                      const FilterFrameContext& context, FilterImage& result) override;
    FilterImageYc48 ProcessImageYc48(std::span<const std::int16_t> yc48, std::int32_t width, std::int32_t height,
                                     const FilterFrameContext& context) override;
    std::vector<float> ProcessAudio(std::span<const float> samples, std::int32_t channels, std::int64_t firstSample,
                                    const FilterFrameContext& context) override;

    // The record every callback gets (tests look at it).
    const abi::FILTER* Record() const noexcept { return _record ? &_record->filter() : nullptr; }

private:
    // The image of one call, between the conversions.
    struct Processed {
        const abi::PIXEL_YC* pixels;
        std::int32_t pitch;
        std::int32_t width;
        std::int32_t height;
    };
    void RefreshDescription();
    void BeginCall(const FilterFrameContext& context, std::int32_t width, std::int32_t height);
    void EnsureBuffers();
    void FillProcInfo(abi::FILTER_PROC_INFO& info, const FilterFrameContext& context, std::int32_t width,
                      std::int32_t height);
    Processed RunVideo(const FilterFrameContext& context, std::int32_t width, std::int32_t height);
    void NotifyChanged(int status);
    bool ProcessesVideo() const noexcept;

    std::wstring _path;
    platform::ModuleHandle _module;
    std::unique_ptr<FilterRecord> _record;
    abi::EXFUNC _exfunc{};
    EditState _state;
    bool _registered = false;
    FilterWindow _window;
    bool _initialised = false;
    bool _loaded = false;
    // The source the filter was last told of (WM_FILTER_FILE_OPEN).
    std::optional<const IFilterSource*> _openSource;
    FilterDescription _description;
    YcBuffer _edit;
    YcBuffer _temp;
    std::vector<std::int16_t> _audio;
};

}  // namespace kestrom::aviutl::plugins::filter::first_generation
