#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace examples {

// Writes a top-down 32-bit BGRA frame as a 24-bit PNG through the Windows
// Imaging Component (the fourth byte is not alpha on every conversion path,
// so it is dropped). Returns an error text, empty on success.
std::wstring WritePng(const std::wstring& path, std::span<const std::uint8_t> bgra, std::int32_t width,
                      std::int32_t height);

}  // namespace examples
