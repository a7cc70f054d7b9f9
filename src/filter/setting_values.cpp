/*
 * Checks a value against its setting and returns it in the stored form, or throws. CheckedValue
 * first turns away kinds that hold nothing, then branches on the kind: a value of the wrong type
 * raises ArgumentException, while one of the right type but out of bounds goes through OutOfRange.
 * Nothing here keeps state, so the functions may be called in any order.
 */
#include "filter/setting_values.hpp"

#include <cmath>
#include <string>

namespace kestrom::aviutl::plugins::filter {

namespace {

const wchar_t* const kWrongKind = L"値の種類が設定項目に合いません。";
const wchar_t* const kNoValue = L"この設定項目は値を持ちません。";

[[noreturn]] void OutOfRange(const wchar_t* paramName, std::int64_t actual, const std::wstring& message) {
    throw ArgumentOutOfRangeException(paramName, actual, message);
}

// Saturating, for the exception's actual value only.
std::int64_t Rounded(double value) {
    if (!(value == value)) return 0;  // NaN
    // The limits lie just inside the int64 range (about 9.22e18), because casting a double beyond
    // that range is undefined. So 1e300 is reported as INT64_MAX.
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

// A bool does not count as a number, so a track refuses true. Both integer types fit a double
// exactly.
std::optional<double> AsNumber(const FilterValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
    if (const auto* u = std::get_if<std::uint32_t>(&value)) return *u;
    return std::nullopt;
}

}  // namespace

bool HoldsValue(FilterSettingKind kind) noexcept {
    switch (kind) {
        case FilterSettingKind::Track:
        case FilterSettingKind::Check:
        case FilterSettingKind::Color:
        case FilterSettingKind::Select:
        case FilterSettingKind::File:
        case FilterSettingKind::Text:
        case FilterSettingKind::Data: return true;
        default: return false;
    }
}

std::optional<std::int32_t> FindSetting(const std::vector<FilterSetting>& settings, std::wstring_view name) {
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (settings[i].name == name) return static_cast<std::int32_t>(i);
    }
    return std::nullopt;
}

FilterValue CheckedValue(const FilterSetting& setting, const FilterValue& value, const wchar_t* paramName) {
    if (!HoldsValue(setting.kind)) throw ArgumentException(kNoValue, paramName);
    switch (setting.kind) {
        case FilterSettingKind::Track: {
            const auto number = AsNumber(value);
            if (!number) throw ArgumentException(kWrongKind, paramName);
            // The bounds may come in reverse: a minimum of 100 and a maximum of 0 still give the
            // range 0 to 100.
            const double low = std::fmin(setting.minimum, setting.maximum);
            const double high = std::fmax(setting.minimum, setting.maximum);
            // NaN is in no range.
            if (!(*number >= low && *number <= high)) {
                OutOfRange(paramName, Rounded(*number),
                           L"値がトラック " + setting.name + L" の範囲(" + std::to_wstring(low) + L" - " +
                               std::to_wstring(high) + L")の外です。");
            }
            return *number;
        }
        case FilterSettingKind::Check:
            if (const auto* b = std::get_if<bool>(&value)) return *b;
            throw ArgumentException(kWrongKind, paramName);
        case FilterSettingKind::Color: {
            // An int64 holds any uint32 and any negative int32 unchanged, so -5 is refused and
            // reported as -5, not as a huge unsigned number.
            std::int64_t code = -1;
            if (const auto* u = std::get_if<std::uint32_t>(&value)) code = *u;
            else if (const auto* i = std::get_if<std::int32_t>(&value)) code = *i;
            else throw ArgumentException(kWrongKind, paramName);
            if (code < 0 || code > 0xFFFFFF) OutOfRange(paramName, code, L"色は 0xRRGGBB (0 - 0xFFFFFF) です。");
            return static_cast<std::uint32_t>(code);
        }
        case FilterSettingKind::Select: {
            // No conversion is made here: a uint32 or a double is refused even when it equals one
            // of the choices.
            const auto* choice = std::get_if<std::int32_t>(&value);
            if (choice == nullptr) throw ArgumentException(kWrongKind, paramName);
            // A list the plug-in left empty takes any value.
            if (setting.choices.empty()) return *choice;
            for (const auto& [name, choiceValue] : setting.choices) {
                if (choiceValue == *choice) return *choice;
            }
            // OutOfRange never returns, which is what keeps this case from running on into the
            // text case below.
            OutOfRange(paramName, *choice, L"値が選択項目 " + setting.name + L" の選択肢にありません。");
        }
        case FilterSettingKind::File:
        case FilterSettingKind::Text:
            if (const auto* text = std::get_if<std::wstring>(&value)) return *text;
            throw ArgumentException(kWrongKind, paramName);
        case FilterSettingKind::Data: {
            const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value);
            if (bytes == nullptr) throw ArgumentException(kWrongKind, paramName);
            // Exactly 16384 bytes still pass; 16385 are refused.
            if (bytes->size() > kDataLimit) {
                OutOfRange(paramName, static_cast<std::int64_t>(bytes->size()), L"データは 16384 バイトまでです。");
            }
            return *bytes;
        }
        default: throw ArgumentException(kNoValue, paramName);
    }
}

}  // namespace kestrom::aviutl::plugins::filter
