// The exact ANSI conversion in the process code page: the arguments it gives
// WideCharToMultiByte (seen through the seam) and what it gives back, for
// UTF-8, Shift-JIS and Windows-1252.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "code_page_seam.hpp"
#include "platform/ansi_text.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

struct ExactCase {
    const char* name;
    UINT codePage;
    std::wstring text;
    std::optional<std::string> bytes;  // none: not representable
    DWORD flags;                       // of every call
    bool usedDefaultAsked;             // on the sizing call
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class AnsiTextExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(AnsiTextExact, ConvertsOnlyWhatReadsBackAsTheSameText) {
    const ExactCase& c = GetParam();
    PlayedCodePage played(c.codePage);
    EXPECT_EQ(platform::ToAnsiExact(c.text), c.bytes);
    ASSERT_FALSE(played.Calls().empty());
    for (const WideToMultiCall& call : played.Calls()) {
        EXPECT_EQ(call.codePage, c.codePage);
        EXPECT_EQ(call.flags, c.flags);
        EXPECT_FALSE(call.defaultCharGiven);
        // Refusing the text is fine; refusing the arguments is the fault.
        EXPECT_TRUE(call.result != 0 || call.error == ERROR_NO_UNICODE_TRANSLATION)
            << "WideCharToMultiByte refused the arguments, error " << call.error;
    }
    EXPECT_EQ(played.Calls().front().usedDefaultGiven, c.usedDefaultAsked);
    if (c.bytes) {
        EXPECT_EQ(platform::FromAnsi(*c.bytes), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, AnsiTextExact,
    ::testing::Values(
        ExactCase{"Utf8", CP_UTF8, L"C:\\\u30C7\u30FC\u30BF\\\u00E9\U0001F600.avi",
                  "C:\\\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\\\xC3\xA9\xF0\x9F\x98\x80.avi", WC_ERR_INVALID_CHARS,
                  false},
        // A lone surrogate would become U+FFFD.
        ExactCase{"Utf8LoneSurrogate", CP_UTF8, std::wstring(L"a") + wchar_t(0xD800) + L"b", std::nullopt,
                  WC_ERR_INVALID_CHARS, false},
        ExactCase{"ShiftJis", 932, L"C:\\\u30C7\u30FC\u30BF\\a.avi", "C:\\\x83\x66\x81\x5B\x83\x5E\\a.avi",
                  WC_NO_BEST_FIT_CHARS, true},
        ExactCase{"ShiftJisWithoutTheCharacter", 932, L"caf\u00E9", std::nullopt, WC_NO_BEST_FIT_CHARS, true},
        ExactCase{"Windows1252", 1252, L"caf\u00E9", "caf\xE9", WC_NO_BEST_FIT_CHARS, true},
        // Best fit would give 'a'.
        ExactCase{"Windows1252NoLookAlike", 1252, L"\u0101", std::nullopt, WC_NO_BEST_FIT_CHARS, true}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return info.param.name; });

TEST(AnsiTextFromAnsi, ReadsThePlayedCodePage) {
    PlayedCodePage utf8(CP_UTF8);
    EXPECT_EQ(platform::FromAnsi("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"), L"\u30C6\u30B9\u30C8");
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
