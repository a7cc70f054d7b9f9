/*
 * Checks how the file filter list of a plug-in, null-terminated texts closed by one more null,
 * becomes a single string with a bar between texts. A table of lists drives the narrow function,
 * while separate tests cover a null pointer and the UTF-16 function.
 */
#include "plugin_abi/file_filter.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using kestrom::aviutl::plugins::abi::JoinFileFilter;
using kestrom::aviutl::plugins::abi::JoinUtf16FileFilter;

struct FilterCase {
    const char* name;
    std::string list;  // as it lies in the plug-in, both terminators included
    std::string joined;
};

class FileFilterJoin : public testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterJoin, SeparatesTextsWithBarsAndNeverEndsWithOne) {
    EXPECT_EQ(JoinFileFilter(GetParam().list.c_str()), GetParam().joined);
}

// Each count covers the embedded and closing nulls, since a literal passed without one would be
// cut at its first null. "AVI File" is 8, its null 1, "*.avi" 5 and the two closing nulls 2, which
// makes 16.
INSTANTIATE_TEST_SUITE_P(
    Lists, FileFilterJoin,
    testing::Values(FilterCase{"Empty", std::string("\0\0", 2), ""},
                    FilterCase{"One", std::string("AVI\0\0", 5), "AVI"},
                    FilterCase{"Pair", std::string("AVI File\0*.avi\0\0", 16), "AVI File|*.avi"},
                    FilterCase{"Four", std::string("A\0B\0C\0D\0\0", 9), "A|B|C|D"},
                    FilterCase{"BarInsideTextKept", std::string("a|b\0c\0\0", 7), "a|b|c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileFilterJoinNull, NullListGivesEmptyText) {
    EXPECT_EQ(JoinFileFilter(nullptr), "");
    EXPECT_EQ(JoinUtf16FileFilter(nullptr), L"");
}

// Second-generation plug-ins give the same list in UTF-16.
TEST(FileFilterJoinWide, JoinsUtf16ListsAlike) {
    EXPECT_EQ(JoinUtf16FileFilter(std::wstring(L"\0\0", 2).c_str()), L"");
    EXPECT_EQ(JoinUtf16FileFilter(std::wstring(L"動画\0*.mp4;*.mkv\0\0", 16).c_str()), L"動画|*.mp4;*.mkv");
    EXPECT_EQ(JoinUtf16FileFilter(std::wstring(L"A\0B\0C\0\0", 7).c_str()), L"A|B|C");
}

}  // namespace
