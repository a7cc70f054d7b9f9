#include "plugin_abi/file_filter.hpp"

#include <cstring>

namespace kestrom::aviutl::plugins::abi {

std::string JoinFileFilter(const char* list) {
    std::string joined;
    if (list == nullptr) return joined;
    const char* text = list;
    while (*text != '\0') {
        const std::size_t length = std::strlen(text);
        joined.append(text, length);
        text += length + 1;
        if (*text != '\0') joined.push_back('|');
    }
    return joined;
}

}  // namespace kestrom::aviutl::plugins::abi
