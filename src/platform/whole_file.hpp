#pragma once

// Files read whole: the configuration files hold their bytes from the first
// to the last, with nothing around them.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrom::aviutl::plugins::platform {

// True when `path` names an existing file (not a folder).
bool FileExists(const std::wstring& path) noexcept;

// Every byte of the file. Raises std::system_error when it cannot be read,
// std::length_error when it is 2 GiB or larger.
std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path);

}  // namespace kestrom::aviutl::plugins::platform
