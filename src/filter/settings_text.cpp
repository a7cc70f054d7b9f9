/*
 * Turns a filter's values into lines of text and back. WriteSettingsText builds each line from
 * KindWord, Escaped and ValueText; ReadSettingsText cuts the text into lines, splits them with
 * Fields, undoes each step with Unescaped and ParseValue, and passes the result through
 * CheckedValue. Escaping removes raw tabs and line feeds from names and texts, and the splitting
 * relies on that. Reading is all or nothing: one bad line gives no values at all.
 */
#include "filter/settings_text.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "filter/setting_values.hpp"
#include "filter/utf8_text.hpp"
#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins::filter {

namespace {

// The reader compares the whole first line with this, so changing it makes texts already kept
// unreadable.
constexpr std::string_view kHeader = "kestrom-filter-settings 1";

const char* KindWord(FilterSettingKind kind) {
    switch (kind) {
        case FilterSettingKind::Track: return "track";
        case FilterSettingKind::Check: return "check";
        case FilterSettingKind::Color: return "color";
        case FilterSettingKind::Select: return "select";
        case FilterSettingKind::File: return "file";
        case FilterSettingKind::Text: return "text";
        case FilterSettingKind::Data: return "data";
        default: return "";
    }
}

// Works on UTF-8 bytes. The bytes of a multi-byte character are all 0x80 or above, so none can be
// mistaken for a character escaped here.
std::string Escaped(std::wstring_view text) {
    std::string out;
    for (const char c : ToUtf8(text)) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// Undoes Escaped on the bytes and converts to UTF-16 only at the end, so multi-byte characters are
// decoded whole. An unknown escape such as \x is refused, not kept as it stands.
std::optional<std::wstring> Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        // A lone backslash at the end has nothing to escape, so the text is refused.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\': out.push_back('\\'); break;
            case 't': out.push_back('\t'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case '0': out.push_back('\0'); break;
            default: return std::nullopt;
        }
    }
    return FromUtf8(out);
}

std::string TrackText(double value) {
    // The shortest form that reads back as the same double.
    char buffer[40];
    // Seventeen significant digits are enough for any finite double, so the loop ends with an
    // exact form. 0.25 fails as 0.2 and stops at two digits; 100 stops at one digit, as 1e+02.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    return buffer;
}

std::string ValueText(const FilterValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return TrackText(*d);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "1" : "0";
    if (const auto* u = std::get_if<std::uint32_t>(&value)) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(*u & 0xFFFFFF));
        return buffer;
    }
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    if (const auto* text = std::get_if<std::wstring>(&value)) return Escaped(*text);
    // What remains is a data block, two digits a byte: 0xA3 becomes a3. An empty block gives an
    // empty field, which ParseValue reads back as an empty block.
    std::string hex;
    static const char kDigits[] = "0123456789abcdef";
    for (const std::uint8_t byte : std::get<std::vector<std::uint8_t>>(value)) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    return hex;
}

// Takes a number only when it fills the whole text: 12 passes, while 12x, +12, a leading space and
// an empty text fail. Overflow fails too, as 2147483648 does for an int32.
template <typename Number>
std::optional<Number> Whole(std::string_view text, int base = 10) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each branch must return the type CheckedValue expects for that kind, such as uint32 for a colour
// and int32 for a choice; another type would be refused there.
std::optional<FilterValue> ParseValue(FilterSettingKind kind, std::string_view text) {
    switch (kind) {
        case FilterSettingKind::Track: {
            if (text.empty()) return std::nullopt;
            const std::string copy(text);
            char* end = nullptr;
            // strtod also reads words such as nan; the range check in CheckedValue turns NaN away
            // later.
            const double value = std::strtod(copy.c_str(), &end);
            if (end != copy.c_str() + copy.size()) return std::nullopt;
            return value;
        }
        case FilterSettingKind::Check:
            if (text == "0" || text == "1") return text == "1";
            return std::nullopt;
        case FilterSettingKind::Color: {
            // The length is fixed at # and six digits, so the code cannot exceed 0xFFFFFF. #0000FF
            // gives 255.
            if (text.size() != 7 || text[0] != '#') return std::nullopt;
            const auto code = Whole<std::uint32_t>(text.substr(1), 16);
            if (!code) return std::nullopt;
            return *code;
        }
        case FilterSettingKind::Select: {
            const auto choice = Whole<std::int32_t>(text);
            if (!choice) return std::nullopt;
            return *choice;
        }
        case FilterSettingKind::File:
        case FilterSettingKind::Text: {
            auto value = Unescaped(text);
            if (!value) return std::nullopt;
            return std::move(*value);
        }
        case FilterSettingKind::Data: {
            if (text.size() % 2 != 0) return std::nullopt;
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 0; i < text.size(); i += 2) {
                const int high = HexDigit(text[i]);
                const int low = HexDigit(text[i + 1]);
                if (high < 0 || low < 0) return std::nullopt;
                bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
            }
            return bytes;
        }
        default: return std::nullopt;
    }
}

// The fields of a line split at its first three tabs (the value may hold
// none, being escaped).
std::optional<std::vector<std::string_view>> Fields(std::string_view line) {
    // The views point into the caller's text and hold no copy, so that text must outlive them.
    std::vector<std::string_view> fields;
    for (int i = 0; i < 3; ++i) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return fields;
}

}  // namespace

std::string WriteSettingsText(const std::vector<FilterSetting>& settings, const std::vector<FilterValue>& values) {
    std::string text(kHeader);
    text += '\n';
    for (std::size_t i = 0; i < settings.size() && i < values.size(); ++i) {
        // Skipped settings still count in the index: with a group at 0 and a track at 1, the
        // track's line starts with 1.
        if (!HoldsValue(settings[i].kind)) continue;
        text += std::to_string(i) + '\t' + KindWord(settings[i].kind) + '\t' + Escaped(settings[i].name) + '\t' +
                ValueText(values[i]) + '\n';
    }
    return text;
}

// The result follows the order of the lines. A setting without a line is absent, and one with two
// lines appears twice.
std::optional<std::vector<std::pair<std::int32_t, FilterValue>>> ReadSettingsText(
    std::string_view text, const std::vector<FilterSetting>& settings) {
    std::vector<std::pair<std::int32_t, FilterValue>> values;
    bool first = true;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // On a last line without a line feed, end is npos and substr takes all that is left.
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Accepts texts whose line ends became CR LF. The writer escapes carriage returns, so a
        // raw one here belongs to no value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            if (line != kHeader) return std::nullopt;
            first = false;
            continue;
        }
        if (line.empty()) continue;
        const auto fields = Fields(line);
        if (!fields) return std::nullopt;
        const auto index = Whole<std::int32_t>((*fields)[0]);
        if (!index || *index < 0 || static_cast<std::size_t>(*index) >= settings.size()) return std::nullopt;
        const FilterSetting& setting = settings[static_cast<std::size_t>(*index)];
        const auto name = Unescaped((*fields)[2]);
        // The HoldsValue test is needed beside the word: KindWord gives an empty word for kinds
        // without a value, which an empty kind field would match.
        if ((*fields)[1] != KindWord(setting.kind) || !HoldsValue(setting.kind) || !name || *name != setting.name) {
            return std::nullopt;
        }
        const auto value = ParseValue(setting.kind, (*fields)[3]);
        if (!value) return std::nullopt;
        try {
            values.emplace_back(*index, CheckedValue(setting, *value, L"text"));
        } catch (const ArgumentException&) {
            return std::nullopt;
        }
    }
    // An empty text has no header and is refused, while a header alone gives an empty list.
    if (first) return std::nullopt;
    return values;
}

}  // namespace kestrom::aviutl::plugins::filter
