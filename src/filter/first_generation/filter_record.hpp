#pragma once

// The host's copy of one filter table: the 140-byte record every callback
// receives as `fp`, with the track and check value arrays (32 slots each)
// that the host owns, and what the table says of the filter's settings.
// The plug-in may rewrite its ranges and names at run time; Settings()
// reads them afresh.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/filter_plugin.hpp"
#include "plugin_abi/filter_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

class FilterRecord {
public:
    // Copies the table, points track and check at the host's arrays and
    // fills them with the defaults (one radio check on where the checks
    // form a radio group).
    explicit FilterRecord(const abi::FILTER& table);
    FilterRecord(const FilterRecord&) = delete;
    FilterRecord& operator=(const FilterRecord&) = delete;

    abi::FILTER* fp() noexcept { return &_filter; }
    const abi::FILTER& filter() const noexcept { return _filter; }

    std::int32_t TrackCount() const noexcept;
    std::int32_t CheckCount() const noexcept;
    bool IsButton(std::int32_t check) const noexcept;
    // The index of check `check` among the buttons only (what the button's
    // WM_COMMAND counts), or -1 for a check box.
    std::int32_t ButtonNumber(std::int32_t check) const noexcept;
    bool IsRadio() const noexcept { return (_filter.flag & abi::kFilterFlagRadioButton) != 0; }

    std::int32_t Track(std::int32_t i) const noexcept { return _tracks[static_cast<std::size_t>(i)]; }
    std::int32_t Check(std::int32_t i) const noexcept { return _checks[static_cast<std::size_t>(i)]; }
    void SetTrack(std::int32_t i, std::int32_t value) noexcept { _tracks[static_cast<std::size_t>(i)] = value; }
    // In a radio group, turning one on turns the others off; the one on
    // cannot be turned off (exactly one is on).
    void SetCheck(std::int32_t i, bool value) noexcept;

    // Current range of track i: both bounds null is 0..256.
    std::int32_t TrackMinimum(std::int32_t i) const noexcept;
    std::int32_t TrackMaximum(std::int32_t i) const noexcept;

    // Name, kinds and information, and the tracks then the checks as
    // settings, from the record as the plug-in left it.
    FilterFlags Types() const noexcept;
    std::wstring Name() const;
    std::wstring Information() const;
    void AppendSettings(std::vector<FilterSetting>& settings) const;

    // Puts the host's arrays back where a plug-in may have moved them and
    // keeps the counts within the slots.
    void RestoreHostMembers() noexcept;

private:
    abi::FILTER _filter{};
    std::array<std::int32_t, abi::kFilterSlotCount> _tracks{};
    std::array<std::int32_t, abi::kFilterSlotCount> _checks{};
};

}  // namespace kestrom::aviutl::plugins::filter::first_generation
