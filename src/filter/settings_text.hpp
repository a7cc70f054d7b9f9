#pragma once

// A filter's values as text a caller may keep: a header line, then one line
// per setting that holds a value,
//   index TAB kind TAB name TAB value
// in UTF-8 (tracks as the shortest decimal that reads back the same double,
// checks 0/1, colours #RRGGBB, choices by value, texts with \\ \t \n \r \0
// escaped, data as hexadecimal bytes).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrom/aviutl/plugins/filter_plugin.hpp"

namespace kestrom::aviutl::plugins::filter {

// `values` holds a value per setting (anything for those that hold none).
std::string WriteSettingsText(const std::vector<FilterSetting>& settings, const std::vector<FilterValue>& values);

// The values a text gives, each checked against its setting (its index,
// kind and name must match, and the value be one the setting takes); none
// when any line does not.
std::optional<std::vector<std::pair<std::int32_t, FilterValue>>> ReadSettingsText(
    std::string_view text, const std::vector<FilterSetting>& settings);

}  // namespace kestrom::aviutl::plugins::filter
