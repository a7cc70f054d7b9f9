#pragma once

// The --yuy2-range option of the example programs: the value range of YUY2
// frames, "full" (0-255, the library's default) or "limited" (TV range,
// luma 16-235), which is what ordinary video uses.

#include <kestrom/aviutl/plugins.hpp>

#include <optional>
#include <string>

namespace examples {

inline constexpr const wchar_t* kYuy2RangeHelp =
    L"  --yuy2-range R  the value range of YUY2 frames: limited (TV range, 16-235), which ordinary video\n"
    L"                  uses, or full (0-255, the default)";

inline std::optional<kestrom::aviutl::plugins::Yuy2ScaleType> ParseYuy2Range(const wchar_t* text) {
    if (text == nullptr) return std::nullopt;
    const std::wstring value = text;
    if (value == L"full") return kestrom::aviutl::plugins::Yuy2ScaleType::Full;
    if (value == L"limited") return kestrom::aviutl::plugins::Yuy2ScaleType::Compressed;
    return std::nullopt;
}

}  // namespace examples
