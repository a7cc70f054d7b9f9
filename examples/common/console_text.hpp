#pragma once

// Console output for the example programs: text is UTF-16 inside, UTF-8 on
// the way out, so it reads right in a terminal and through a pipe alike.

#include <cstdio>
#include <string>
#include <string_view>

#include <kestrom/aviutl/plugins/types.hpp>

namespace examples {

inline void Print(std::FILE* out, std::wstring_view text) {
    const std::string bytes = kestrom::aviutl::plugins::ToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

inline void PrintLine(std::wstring_view text) {
    Print(stdout, text);
    std::fputc('\n', stdout);
}

inline void PrintError(std::wstring_view text) {
    Print(stderr, text);
    std::fputc('\n', stderr);
}

// The message of any error the library raises, as UTF-16.
inline std::wstring MessageOf(const std::exception& e) {
    using namespace kestrom::aviutl::plugins;
    if (auto* a = dynamic_cast<const ArgumentException*>(&e)) return a->Message();
    if (auto* a = dynamic_cast<const ApplicationException*>(&e)) return a->Message();
    if (auto* a = dynamic_cast<const InvalidOutputDataException*>(&e)) return a->Message();
    const std::string what = e.what();
    return std::wstring(what.begin(), what.end());
}

}  // namespace examples
