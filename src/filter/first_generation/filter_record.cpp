/*
 * Keeps a working copy of a filter's table together with the arrays its track and check members
 * point at, and answers questions about ranges, buttons and settings from that copy. The
 * constructor restores counts and pointers first and then fills the values from the defaults, so
 * callbacks given fp() and the accessors here see the same numbers. TrackCount and CheckCount
 * clamp again whenever they are asked, because the plug-in can write to the record through that
 * pointer.
 */
#include "filter/first_generation/filter_record.hpp"

#include <algorithm>

#include "platform/ansi_text.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {
namespace {

// A count of -3 becomes 0 and one above kFilterSlotCount becomes kFilterSlotCount, so loops over
// it stay inside the fixed arrays.
std::int32_t SlotCount(std::int32_t n) { return std::clamp(n, 0, abi::kFilterSlotCount); }

// A null array gives the fallback for every index. A non-null one is read without a bounds check,
// so it must hold as many entries as the count claims.
std::int32_t At(const std::int32_t* values, std::int32_t i, std::int32_t fallback) {
    return values != nullptr ? values[i] : fallback;
}

std::wstring NameAt(char** names, std::int32_t i) {
    return names != nullptr ? platform::FromAnsi(names[i]) : std::wstring();
}

}  // namespace

FilterRecord::FilterRecord(const abi::FILTER& table) : _filter(table) {
    RestoreHostMembers();
    for (std::int32_t i = 0; i < TrackCount(); ++i) {
        const std::int32_t value = At(_filter.track_default, i, 0);
        _tracks[static_cast<std::size_t>(i)] = value;
    }
    bool radioOn = false;
    for (std::int32_t i = 0; i < CheckCount(); ++i) {
        // A negative default marks a button, which starts at 0. In a radio group the first
        // non-zero default wins: 0, 1, 1 becomes 0, 1, 0.
        const bool on = !IsButton(i) && At(_filter.check_default, i, 0) != 0 && !(IsRadio() && radioOn);
        _checks[static_cast<std::size_t>(i)] = on ? 1 : 0;
        radioOn = radioOn || on;
    }
    // With no default on, the group's first check that is not a button is turned on: -1, 0, 0
    // gives 0, 1, 0. A group of buttons alone stays at zero.
    if (IsRadio() && !radioOn) {
        for (std::int32_t i = 0; i < CheckCount(); ++i) {
            if (!IsButton(i)) {
                _checks[static_cast<std::size_t>(i)] = 1;
                break;
            }
        }
    }
}

void FilterRecord::RestoreHostMembers() noexcept {
    _filter.track_n = SlotCount(_filter.track_n);
    _filter.check_n = SlotCount(_filter.check_n);
    _filter.track = _tracks.data();
    _filter.check = _checks.data();
}

std::int32_t FilterRecord::TrackCount() const noexcept { return SlotCount(_filter.track_n); }
std::int32_t FilterRecord::CheckCount() const noexcept { return SlotCount(_filter.check_n); }

bool FilterRecord::IsButton(std::int32_t check) const noexcept { return At(_filter.check_default, check, 0) < 0; }

std::int32_t FilterRecord::ButtonNumber(std::int32_t check) const noexcept {
    if (!IsButton(check)) return -1;
    std::int32_t number = 0;
    // With defaults -1, 0, -1, check 2 is button 1 and check 1 answers -1.
    for (std::int32_t i = 0; i < check; ++i) number += IsButton(i) ? 1 : 0;
    return number;
}

// Buttons stand outside the radio rule: setting one stores its value and leaves the group's choice
// alone.
void FilterRecord::SetCheck(std::int32_t i, bool value) noexcept {
    if (IsRadio() && !IsButton(i)) {
        if (!value) return;
        for (std::int32_t k = 0; k < CheckCount(); ++k) {
            if (!IsButton(k)) _checks[static_cast<std::size_t>(k)] = 0;
        }
    }
    _checks[static_cast<std::size_t>(i)] = value ? 1 : 0;
}

std::int32_t FilterRecord::TrackMinimum(std::int32_t i) const noexcept { return At(_filter.track_s, i, 0); }
// Each bound falls back by itself, so a track_s entry of 10 with a null track_e means 10..256.
std::int32_t FilterRecord::TrackMaximum(std::int32_t i) const noexcept { return At(_filter.track_e, i, 256); }

FilterFlags FilterRecord::Types() const noexcept {
    FilterFlags types = (_filter.flag & abi::kFilterFlagAudioFilter) != 0 ? FilterFlags::Audio : FilterFlags::Video;
    if ((_filter.flag & abi::kFilterFlagInterlaceFilter) != 0) types = types | FilterFlags::Interlace;
    return types;
}

std::wstring FilterRecord::Name() const { return platform::FromAnsi(_filter.name); }

std::wstring FilterRecord::Information() const { return platform::FromAnsi(_filter.information); }

// Check i lands at TrackCount() + i when the list starts empty; the settings window finds check
// names by that position.
void FilterRecord::AppendSettings(std::vector<FilterSetting>& settings) const {
    for (std::int32_t i = 0; i < TrackCount(); ++i) {
        FilterSetting track;
        track.kind = FilterSettingKind::Track;
        track.name = NameAt(_filter.track_name, i);
        track.minimum = TrackMinimum(i);
        track.maximum = TrackMaximum(i);
        track.step = 1;
        track.defaultValue = At(_filter.track_default, i, 0);
        settings.push_back(std::move(track));
    }
    for (std::int32_t i = 0; i < CheckCount(); ++i) {
        FilterSetting check;
        check.kind = IsButton(i) ? FilterSettingKind::Button : FilterSettingKind::Check;
        check.name = NameAt(_filter.check_name, i);
        check.minimum = 0;
        check.maximum = 1;
        check.defaultValue = IsButton(i) ? 0 : (At(_filter.check_default, i, 0) != 0 ? 1 : 0);
        settings.push_back(std::move(check));
    }
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
