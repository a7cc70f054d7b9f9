#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrom::aviutl::plugins::platform {

// The text after the last backslash, slash or colon; the whole path when it
// has none of them.
std::wstring FileNamePart(std::wstring_view path);

// The absolute form of a path, resolved against the current directory.
std::wstring FullPath(const std::wstring& path);

// A path in the ANSI code page that still names the same file: the path
// itself when the code page holds it, else the short (8.3) path of the file,
// or of its folder joined with a representable file name when the file does
// not exist yet. Empty when there is no such form.
std::optional<std::string> AnsiPathFor(const std::wstring& path, bool fileMayNotExist);

}  // namespace kestrom::aviutl::plugins::platform
