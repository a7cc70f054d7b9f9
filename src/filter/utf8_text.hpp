#pragma once

// UTF-16 and UTF-8, both ways, for texts the library writes and reads (a
// filter's settings text). An unpaired surrogate becomes U+FFFD; so does a
// malformed UTF-8 sequence.

#include <string>
#include <string_view>

namespace kestrom::aviutl::plugins::filter {

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

}  // namespace kestrom::aviutl::plugins::filter
