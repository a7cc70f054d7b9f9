#pragma once

// UTF-8 back to UTF-16, for texts the library reads (a filter's settings
// text; the other way is the public ToUtf8). A malformed UTF-8 sequence
// becomes U+FFFD.

#include <string>
#include <string_view>

namespace kestrom::aviutl::plugins::filter {

std::wstring FromUtf8(std::string_view text);

}  // namespace kestrom::aviutl::plugins::filter
