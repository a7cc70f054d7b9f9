#pragma once

// What a value of each kind of setting may be: the checks FilterPlugin makes
// before a value reaches a backend, and the value a setting starts with.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kestrom/aviutl/plugins/filter_plugin.hpp"

namespace kestrom::aviutl::plugins::filter {

// The largest data block a filter may hold.
inline constexpr std::size_t kDataLimit = 16 * 1024;

// True for the kinds that hold a value (not groups, buttons, headings or
// unknown items).
bool HoldsValue(FilterSettingKind kind) noexcept;

// The index of the first setting named `name`, if any.
std::optional<std::int32_t> FindSetting(const std::vector<FilterSetting>& settings, std::wstring_view name);

// `value` in the form the setting keeps (a track given an integer holds it
// as a double; a colour given a non-negative int32 as uint32). Raises
// ArgumentException (`paramName`) for a kind that holds no value or a value
// of another kind, ArgumentOutOfRangeException for one out of the setting's
// range (tracks), beyond 0xFFFFFF (colours), among no choice (selects) or
// longer than kDataLimit (data).
FilterValue CheckedValue(const FilterSetting& setting, const FilterValue& value, const wchar_t* paramName);

}  // namespace kestrom::aviutl::plugins::filter
