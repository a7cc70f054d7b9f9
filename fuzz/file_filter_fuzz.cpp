// The file filter join over any list of texts. The input is taken as the
// plug-in's list (texts separated by NUL) and given the two NULs that end
// every list. The join must stop at the first empty text and put exactly
// one "|" between the texts before it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_bytes.hpp"
#include "plugin_abi/file_filter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly as long as the list, so that a read past its end is seen.
    std::vector<char> list(data, data + size);
    list.push_back('\0');
    list.push_back('\0');
    const std::string joined = kestrom::aviutl::plugins::abi::JoinFileFilter(list.data());

    std::string expected;
    for (std::size_t at = 0; list[at] != '\0';) {
        const std::string text(list.data() + at);
        if (at != 0) expected.push_back('|');
        expected += text;
        at += text.size() + 1;
    }
    if (joined != expected) kestrom::fuzz::Fail("the joined filter is not the texts with one bar between them");
    if (kestrom::aviutl::plugins::abi::JoinFileFilter(nullptr) != "") kestrom::fuzz::Fail("a null list is not empty");
    return 0;
}
