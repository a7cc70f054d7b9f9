#pragma once

// The backend that hosts a second-generation filter (.auf2, 64-bit, UTF-16)
// in process: its DLL shared through the process's record of loaded
// second-generation DLLs, its table and items, the values of this object,
// and the processing records filled for each call.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "filter/filter_backend.hpp"
#include "filter/second_generation/filter_items.hpp"
#include "filter/second_generation/table_turns.hpp"
#include "plugin_abi/second_generation_filter_abi.hpp"
#include "second_generation/plugin_dll.hpp"

namespace kestrom::aviutl::plugins::filter {

class SecondGenerationFilter final : public FilterBackend {
public:
    SecondGenerationFilter() = default;
    ~SecondGenerationFilter() override { Release(); }

    LoadResult Load(const std::wstring& path, std::int32_t index) override;
    LoadResult ListNames(const std::wstring& path, std::vector<std::wstring>& names) override;
    void Release() noexcept override;
    bool IsLoaded() const noexcept override { return _table != nullptr; }

    const FilterDescription& Description() const noexcept override { return _description; }
    FilterValue Value(std::int32_t item) const override;
    void SetValue(std::int32_t item, const FilterValue& value) override;

    // The second generation has no on/off state of its own.
    bool Active() const override { return true; }
    void SetActive(bool) override {}
    // Nor a settings window: its items are the settings.
    bool HasConfig() const noexcept override { return false; }
    bool ShowConfig(void*) override { return false; }

    using FilterBackend::ProcessImage;
    void ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                      const FilterFrameContext& context, FilterImage& result) override;
    // The plug-in's image swapped straight into the room.
    bool ProcessImageToRoom(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                            const FilterFrameContext& context, std::span<std::uint8_t> room,
                            FilterImage& result) override;
    std::vector<float> ProcessAudio(std::span<const float> samples, std::int32_t channels, std::int64_t firstSample,
                                    const FilterFrameContext& context) override;

private:
    // The DLL set up and its filter tables; a refusal in `failure`.
    LoadResult AcquireTables(const std::wstring& path, std::vector<abi2::FILTER_PLUGIN_TABLE*>& tables);
    // This object's values into the table's records (only those held in
    // the records themselves when the object's other lane runs too).
    void BindValues(bool sharing);
    // Data blocks the plug-in wrote during the call, into the values.
    void TakeBackData();
    abi2::OBJECT_INFO ObjectInfo(const FilterFrameContext& context) const;
    bool RunsAsFilterObject() const noexcept { return (_flag & abi2::kFilterObject) != 0; }

    std::wstring _path;
    second_generation::PluginDllUse _dll;
    std::shared_ptr<TableTurns> _turns;  // released before the DLL
    abi2::FILTER_PLUGIN_TABLE* _table = nullptr;
    std::int32_t _flag = 0;
    FilterDescription _description;
    std::vector<ItemBinding> _bindings;

    mutable std::mutex _valuesLock;
    std::vector<FilterValue> _values;  // one per setting

    // This object's effect instance and what func_create answered for it.
    std::int64_t _effectId = 0;
    std::int64_t _objectId = 0;
    void* _userdata = nullptr;
    bool _created = false;
};

}  // namespace kestrom::aviutl::plugins::filter
