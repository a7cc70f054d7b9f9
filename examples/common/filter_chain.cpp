/*
 * Turns filter options into loaded filter plug-ins, describes their settings in text, and runs
 * frames and audio through them. Options are first gathered as FilterChoice records whose setting
 * values stay plain text, because a setting's kind is known only once its plug-in is loaded.
 * LoadFilter then opens the plug-in, finds each named setting and converts its text by kind. A
 * malformed option is reported through a flag, a setting that does not fit by an
 * ArgumentException. FilterChain owns the loaded filters in option order, and its image and audio
 * paths walk that one list, picking filters by their type flags.
 */
#include "filter_chain.hpp"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <optional>

#include "console_text.hpp"

namespace examples {

using namespace kestrom::aviutl::plugins;

// PATH:INDEX when what follows the last colon is a number and the colon is
// no drive's ("C:\...").
FilterChoice ParseFilterChoice(const std::wstring& text) {
    // Every early return hands back the whole text as the path, with index 0.
    FilterChoice choice;
    choice.path = text;
    const auto colon = text.find_last_of(L':');
    const auto separator = text.find_last_of(L"\\/");
    // A colon before position 2 is a drive's, and one left of the last separator belongs to a
    // folder part. "C:\a.auf" has its last colon at 1 and stays whole; "C:\a.auf:2" has it at 8,
    // after the separator at 2, and splits into "C:\a.auf" and 2.
    if (colon == std::wstring::npos || colon < 2 || (separator != std::wstring::npos && colon < separator)) return choice;
    const std::wstring digits = text.substr(colon + 1);
    // Six digits at most keep the index within 999999, so the conversion below cannot overflow.
    if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), ::iswdigit)) return choice;
    choice.path = text.substr(0, colon);
    choice.index = static_cast<std::int32_t>(std::wcstol(digits.c_str(), nullptr, 10));
    return choice;
}

namespace {

std::optional<double> Number(const std::wstring& text) {
    wchar_t* end = nullptr;
    const double value = std::wcstod(text.c_str(), &end);
    // The number must use up the whole text, so "12px" is refused. Empty text needs its own test,
    // since there the end pointer also equals the end of the text.
    if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int32_t> Whole(const std::wstring& text, int base = 10) {
    wchar_t* end = nullptr;
    // Parsed wider than the result, so that a value beyond 32 bits is seen and refused rather than
    // cut down; text too long even for this type saturates and fails the same range test.
    const long long value = std::wcstoll(text.c_str(), &end, base);
    if (text.empty() || end != text.c_str() + text.size() || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Being noreturn, it can close a case in ParseFilterValue with no return or break after it.
[[noreturn]] void Refuse(const FilterSetting& setting, const std::wstring& text, const wchar_t* wanted) {
    throw ArgumentException(L"--set " + setting.name + L"=" + text + L": " + wanted, L"--set");
}

const wchar_t* KindName(FilterSettingKind kind) {
    switch (kind) {
        case FilterSettingKind::Track: return L"track";
        case FilterSettingKind::Check: return L"check";
        case FilterSettingKind::Button: return L"button";
        case FilterSettingKind::Color: return L"color";
        case FilterSettingKind::Select: return L"select";
        case FilterSettingKind::File: return L"file";
        case FilterSettingKind::Data: return L"data";
        case FilterSettingKind::Group: return L"group";
        case FilterSettingKind::Text: return L"text";
        case FilterSettingKind::Separator: return L"heading";
        default: return L"unknown kind";
    }
}

std::wstring NumberText(double value) {
    wchar_t text[64];
    // %g keeps six significant digits and drops trailing zeros: 0.50 reads 0.5, and 1234567 reads
    // 1.23457e+06. Fit for display, not for storing a value.
    std::swprintf(text, 64, L"%g", value);
    return text;
}

// The alternative held by the variant decides the form, not the setting's kind: uint32 is written
// as a colour, int32 as a plain number. A caller must therefore pass the exact type.
std::wstring ValueText(const FilterValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return NumberText(*d);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? L"1" : L"0";
    if (const auto* u = std::get_if<std::uint32_t>(&value)) {
        wchar_t text[16];
        // Padded to six digits, so 255 becomes #0000FF.
        std::swprintf(text, 16, L"#%06X", static_cast<unsigned>(*u));
        return text;
    }
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_wstring(*i);
    if (const auto* s = std::get_if<std::wstring>(&value)) {
        // One line per setting: line ends shown as \n.
        std::wstring shown;
        for (const wchar_t c : *s) shown += c == L'\n' ? std::wstring(L"\\n") : c == L'\r' ? std::wstring(L"\\r") : std::wstring(1, c);
        return L"\"" + shown + L"\"";
    }
    std::wstring hex;
    for (const std::uint8_t byte : std::get<std::vector<std::uint8_t>>(value)) {
        wchar_t text[4];
        // Two digits per byte, leading zero kept, so the bytes 10 and 255 give "0aff", the form
        // ParseFilterValue reads for data.
        std::swprintf(text, 4, L"%02x", byte);
        hex += text;
    }
    return hex.empty() ? L"(empty)" : hex;
}

std::wstring Types(FilterFlags types) {
    std::wstring text;
    const std::pair<FilterFlags, const wchar_t*> names[] = {
        {FilterFlags::Video, L"video"},           {FilterFlags::Audio, L"audio"},
        {FilterFlags::Source, L"media object"},   {FilterFlags::FilterObject, L"filter object (keeps the size)"},
        {FilterFlags::Resizes, L"may resize"},    {FilterFlags::Interlace, L"deinterlacer"}};
    // Several flags may be set at once; the table's order is the order they are listed in.
    for (const auto& [flag, name] : names) {
        if (!HasFlag(types, flag)) continue;
        if (!text.empty()) text += L", ";
        text += name;
    }
    return text.empty() ? L"nothing" : text;
}

// label\0pattern\0... as "label (pattern), ...".
std::wstring FileFilterText(const std::wstring& list) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    // A start equal to the size is still valid and yields an empty last part. "A\0*.a\0" has 6
    // characters and splits into "A", "*.a" and "".
    while (start <= list.size()) {
        const auto end = list.find(L'\0', start);
        parts.push_back(list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    std::wstring text;
    // Parts are taken in pairs, so a lone last part, such as the empty one after a closing NUL, is
    // left out.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (!text.empty()) text += L", ";
        text += parts[i] + L" (" + parts[i + 1] + L")";
    }
    return text;
}

}  // namespace


bool ParseFilterOption(int argc, wchar_t** argv, int& i, std::vector<FilterChoice>& filters, bool& bad) {
    const std::wstring arg = argv[i];
    if (arg != L"--filter" && arg != L"--set") return false;
    if (i + 1 >= argc) {
        bad = true;
        return true;
    }
    // From here on the value counts as taken, even if it proves malformed below.
    const std::wstring value = argv[++i];
    if (arg == L"--filter") {
        filters.push_back(ParseFilterChoice(value));
        return true;
    }
    // The first '=' splits, so "a=b=c" sets a to "b=c" and an empty value is accepted. A setting
    // whose own name contains '=' can be reached only by its index.
    const auto equals = value.find(L'=');
    if (filters.empty() || equals == std::wstring::npos || equals == 0) {
        bad = true;
        return true;
    }
    filters.back().settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    return true;
}

bool LooksLikeFilterPlugin(const std::wstring& path) {
    // Any :INDEX is stripped first, otherwise "x.auf2:1" would have the extension ".auf2:1".
    std::wstring ext = std::filesystem::path(ParseFilterChoice(path).path).extension().wstring();
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    return ext == L".auf" || ext == L".auf2";
}

// The type returned matters as much as the value: each kind yields its own alternative of
// FilterValue, which ValueText later tells apart.
FilterValue ParseFilterValue(const FilterSetting& setting, const std::wstring& text) {
    switch (setting.kind) {
        case FilterSettingKind::Track: {
            const auto number = Number(text);
            if (!number) Refuse(setting, text, L"a number is wanted");
            return *number;
        }
        case FilterSettingKind::Check:
            if (text == L"0" || text == L"1") return text == L"1";
            Refuse(setting, text, L"0 or 1 is wanted");
        case FilterSettingKind::Color: {
            // The length test comes first, so "#FFF" is refused; "#FF8000" is read as the
            // hexadecimal number FF8000.
            const auto code = text.size() == 7 && text[0] == L'#' ? Whole(text.substr(1), 16) : std::nullopt;
            if (!code) Refuse(setting, text, L"#RRGGBB is wanted");
            return static_cast<std::uint32_t>(*code);
        }
        case FilterSettingKind::Select: {
            // Names win over numbers: if a choice is called "2" and stands for 5, the text "2"
            // gives 5.
            for (const auto& [name, value] : setting.choices) {
                if (name == text) return value;
            }
            const auto value = Whole(text);
            if (!value) Refuse(setting, text, L"a choice's name or value is wanted");
            return *value;
        }
        case FilterSettingKind::File:
        case FilterSettingKind::Text: return text;
        case FilterSettingKind::Data: {
            // Each byte takes two digits, so an odd length cannot be right. Empty text passes and
            // gives no bytes.
            if (text.size() % 2 != 0) Refuse(setting, text, L"hexadecimal bytes are wanted");
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 0; i < text.size(); i += 2) {
                const auto byte = Whole(text.substr(i, 2), 16);
                // Whole accepts a sign, so "-1" would parse; the test for negatives refuses it.
                if (!byte || *byte < 0) Refuse(setting, text, L"hexadecimal bytes are wanted");
                bytes.push_back(static_cast<std::uint8_t>(*byte));
            }
            return bytes;
        }
        // Reached by buttons, groups and headings, among others.
        default: Refuse(setting, text, L"this setting holds no value");
    }
}

// Settings are applied in the order given, so a repeated one ends with its last value. If any is
// refused, the exception leaves through the unique_ptr, which unloads the half-configured filter.
std::unique_ptr<FilterPlugin> LoadFilter(const FilterChoice& choice, const PluginHostOptions& hosting) {
    auto filter = std::make_unique<FilterPlugin>(choice.path.c_str(), choice.index, hosting);
    const auto& settings = filter->Settings();
    for (const auto& [name, text] : choice.settings) {
        std::int32_t item = -1;
        // "#3" means index 3. A '#' followed by anything but a whole number leaves the item at -1
        // and is refused without trying it as a name; a lone "#" is looked up as a name.
        if (name.size() > 1 && name[0] == L'#') {
            const auto index = Whole(name.substr(1));
            if (index) item = *index;
        } else {
            for (std::size_t i = 0; i < settings.size(); ++i) {
                // The first setting of that name wins; later ones with the same name need their
                // index.
                if (settings[i].name == name) {
                    item = static_cast<std::int32_t>(i);
                    break;
                }
            }
        }
        // The negative test must come before the cast, which would turn -1 into a huge index.
        if (item < 0 || static_cast<std::size_t>(item) >= settings.size()) {
            throw ArgumentException(L"--set " + name + L": " + filter->PluginName() + L" has no such setting", L"--set");
        }
        filter->Value(item, ParseFilterValue(settings[static_cast<std::size_t>(item)], text));
    }
    return filter;
}

void DescribeFilter(const FilterPlugin& filter) {
    PrintLine(L"  kinds:       " + Types(filter.FilterTypes()));
    const auto& settings = filter.Settings();
    PrintLine(L"  settings:    " + std::to_wstring(settings.size()));
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const FilterSetting& s = settings[i];
        // The number printed after '#' is the index that LoadFilter accepts in place of the name.
        std::wstring line = L"    #" + std::to_wstring(i) + L" " + KindName(s.kind) + L" \"" + s.name + L"\"";
        switch (s.kind) {
            case FilterSettingKind::Track:
                line += L" " + NumberText(s.minimum) + L" to " + NumberText(s.maximum) + L", step " + NumberText(s.step) +
                        L", default " + NumberText(s.defaultValue);
                break;
            case FilterSettingKind::Check: line += L" default " + NumberText(s.defaultValue); break;
            case FilterSettingKind::Color:
                // The cast selects ValueText's colour form; without it the default would print as
                // a plain number.
                line += L" default " + ValueText(static_cast<std::uint32_t>(s.defaultValue));
                break;
            case FilterSettingKind::Select: {
                line += L" default " + NumberText(s.defaultValue) + L", choices";
                for (const auto& [name, value] : s.choices) line += L" " + name + L"=" + std::to_wstring(value);
                break;
            }
            case FilterSettingKind::File:
                if (!s.fileFilter.empty()) line += L" of " + FileFilterText(s.fileFilter);
                break;
            case FilterSettingKind::Data: line += L" " + std::to_wstring(s.dataSize) + L" bytes"; break;
            default: break;
        }
        // Only these kinds are asked for a current value; they are the same ones ParseFilterValue
        // can produce a value for.
        const bool holds = s.kind == FilterSettingKind::Track || s.kind == FilterSettingKind::Check ||
                           s.kind == FilterSettingKind::Color || s.kind == FilterSettingKind::Select ||
                           s.kind == FilterSettingKind::File || s.kind == FilterSettingKind::Text ||
                           s.kind == FilterSettingKind::Data;
        if (holds) line += L"; value " + ValueText(filter.Value(static_cast<std::int32_t>(i)));
        PrintLine(line);
    }
}

FilterChain::FilterChain(const std::vector<FilterChoice>& choices, const PluginHostOptions& hosting) {
    // The order of the choices becomes the order of processing.
    for (const FilterChoice& choice : choices) _filters.push_back(LoadFilter(choice, hosting));
}

const FilterImage& FilterChain::Image(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                                      const FilterFrameContext& context) {
    // One image, filled frame after frame: after the first filter each
    // works in place (the frame may be the image itself), and the buffer
    // the last frame left is reused rather than a fresh one faulted in.
    bool first = true;
    for (auto& filter : _filters) {
        if (!HasFlag(filter->FilterTypes(), FilterFlags::Video)) continue;
        if (first) {
            filter->ProcessImage(bgra, width, height, context, _image);
        } else {
            // Size and pixels come from the previous result, not from the caller, since an earlier
            // filter may have changed the size.
            filter->ProcessImage(_image.bgra, _image.width, _image.height, context, _image);
        }
        first = false;
    }
    // No video filter ran, so the frame is copied unchanged; callers get a reference to the same
    // member either way.
    if (first) {
        _image.width = width;
        _image.height = height;
        _image.bgra.assign(bgra.begin(), bgra.end());
    }
    return _image;
}

void FilterChain::Audio(std::span<std::int16_t> pcm, std::int64_t firstSample, const FilterFrameContext& context) {
    bool any = false;
    // Without an audio filter the samples stay exactly as they were, and the trip through floats
    // is spared.
    for (auto& filter : _filters) any = any || HasFlag(filter->FilterTypes(), FilterFlags::Audio);
    if (!any || pcm.empty()) return;
    std::vector<float> samples(pcm.size());
    // Scales to -1.0 up to just below 1.0: -32768 becomes -1.0 and 16384 becomes 0.5.
    std::transform(pcm.begin(), pcm.end(), samples.begin(), [](std::int16_t s) { return s / 32768.0f; });
    for (auto& filter : _filters) {
        // Each filter's output replaces the buffer and feeds the next; the 2 is the channel count,
        // and all of them get the same first sample position.
        if (HasFlag(filter->FilterTypes(), FilterFlags::Audio)) samples = filter->ProcessAudio(samples, 2, firstSample, context);
    }
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
        const float scaled = std::round(s * 32768.0f);
        // A filter may push samples past full scale: 1.0 scales to 32768, one above the largest
        // 16-bit value, and is held at 32767. The clamp must precede the cast, as converting an
        // out-of-range float to an integer is undefined.
        return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    });
}

}  // namespace examples
