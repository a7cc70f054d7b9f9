#pragma once

// The filters of the example programs: --filter PATH[:INDEX] (repeatable,
// applied in order) and --set NAME=VALUE (for the last --filter; NAME is a
// setting's name or #K, its index in Settings(); VALUE a number, 0/1 for a
// check, a choice's name or value for a select, #RRGGBB for a colour, text
// for a file or text setting, hexadecimal bytes for data). Also the
// description aviutl-info prints of a filter.

#include <kestrom/aviutl/plugins.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace examples {

inline constexpr const wchar_t* kFilterHelp =
    L"  --filter F[:N]  run filter N (default 0) of the filter DLL F on every frame and on the\n"
    L"                  audio; repeatable, applied in order\n"
    L"  --set NAME=V    a setting of the last --filter: NAME or #K (its index); V a number,\n"
    L"                  0/1, a choice's name or value, #RRGGBB, a path or text, hex bytes";

struct FilterChoice {
    std::wstring path;
    std::int32_t index = 0;
    std::vector<std::pair<std::wstring, std::wstring>> settings;  // NAME, VALUE as given
};

// Takes argument `i` (and the one after it) when it is --filter or --set:
// true, with `i` on the last argument taken, or `bad` set when it is
// malformed (a --set before any --filter, no '=').
bool ParseFilterOption(int argc, wchar_t** argv, int& i, std::vector<FilterChoice>& filters, bool& bad);

// PATH[:INDEX] as a filter to load.
FilterChoice ParseFilterChoice(const std::wstring& text);

// A filter DLL by its usual names (.auf, .auf2).
bool LooksLikeFilterPlugin(const std::wstring& path);

// The value `text` gives setting `setting`; raises ArgumentException with a
// message that names the setting when it gives none.
kestrom::aviutl::plugins::FilterValue ParseFilterValue(const kestrom::aviutl::plugins::FilterSetting& setting,
                                                       const std::wstring& text);

// Loads a filter and applies its --set values.
std::unique_ptr<kestrom::aviutl::plugins::FilterPlugin> LoadFilter(
    const FilterChoice& choice, const kestrom::aviutl::plugins::PluginHostOptions& hosting);

// Prints what the filter says of itself and every setting, in its own words.
void DescribeFilter(const kestrom::aviutl::plugins::FilterPlugin& filter);

class FilterChain {
public:
    FilterChain(const std::vector<FilterChoice>& choices, const kestrom::aviutl::plugins::PluginHostOptions& hosting);

    bool Empty() const { return _filters.empty(); }
    // A frame through every video filter, in order; valid until the next call.
    const kestrom::aviutl::plugins::FilterImage& Image(std::span<const std::uint8_t> bgra, std::int32_t width,
                                                       std::int32_t height,
                                                       const kestrom::aviutl::plugins::FilterFrameContext& context);
    // 16-bit stereo PCM through every audio filter, in place.
    void Audio(std::span<std::int16_t> pcm, std::int64_t firstSample,
               const kestrom::aviutl::plugins::FilterFrameContext& context);

private:
    std::vector<std::unique_ptr<kestrom::aviutl::plugins::FilterPlugin>> _filters;
    kestrom::aviutl::plugins::FilterImage _image;
};

}  // namespace examples
