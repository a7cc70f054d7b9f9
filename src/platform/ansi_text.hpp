#pragma once

// Text crossing into and out of plug-ins is in the system ANSI code page.

#include <optional>
#include <string>
#include <string_view>

namespace kestrom::aviutl::plugins::platform {

// ANSI bytes to UTF-16 with the system code page; a null pointer gives "".
std::wstring FromAnsi(std::string_view bytes);
std::wstring FromAnsi(const char* text);

// UTF-16 to ANSI. Empty optional when the code page cannot represent every
// character (plug-ins are never handed '?' in place of characters).
std::optional<std::string> ToAnsiExact(std::wstring_view text);

}  // namespace kestrom::aviutl::plugins::platform
