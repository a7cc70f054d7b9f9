/*
 * Turns a double-NUL-terminated list into one text, with a single template serving both character
 * widths.
 */
#include "plugin_abi/file_filter.hpp"

#include <string>

namespace kestrom::aviutl::plugins::abi {

namespace {

template <typename Char>
std::basic_string<Char> Join(const Char* list) {
    std::basic_string<Char> joined;
    if (list == nullptr) return joined;
    const Char* text = list;
    while (*text != Char{0}) {
        const std::size_t length = std::char_traits<Char>::length(text);
        joined.append(text, length);
        text += length + 1;
        // Looks ahead so that only a following text gets a separator: "a\0b\0\0" becomes "a|b".
        if (*text != Char{0}) joined.push_back(Char{'|'});
    }
    return joined;
}

}  // namespace

std::string JoinFileFilter(const char* list) { return Join(list); }
std::wstring JoinUtf16FileFilter(const wchar_t* list) { return Join(list); }

}  // namespace kestrom::aviutl::plugins::abi
