// With UTF-8 as the process code page (Windows' "use Unicode UTF-8 for
// worldwide language support", or a program whose manifest asks for it),
// plug-ins get their media and output paths, and give their names, in UTF-8.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "code_page_seam.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "output/output_test_support.hpp"
#include "support/media_formats.hpp"
#include "support/test_input_dll.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

TEST(Utf8CodePage, InputPluginsOpenPathsAndNameThemselvesInUtf8) {
    TestInputDll dll;
    const std::vector<std::uint8_t> frames(24, 0x40);
    DeclareVideo(dll.Control(), MakeBitmapHeader(4, 2, 24, BI_RGB), {}, frames, 24);
    std::strcpy(dll.Control().pluginName, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");  // テスト
    PlayedCodePage utf8(CP_UTF8);
    InputPlugin plugin(dll.Path().c_str());
    EXPECT_EQ(plugin.PluginName(), L"\u30C6\u30B9\u30C8");
    dll.ClearLog();
    EXPECT_TRUE(plugin.OpenMediaFile(L"C:\\\u30C7\u30FC\u30BF\\clip.tst"));
    ASSERT_FALSE(dll.Log().empty());
    EXPECT_EQ(dll.Log().front(), "open C:\\\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\\clip.tst");
}

TEST(Utf8CodePage, OutputJobsHandThePathOverInUtf8) {
    TestOutputDll dll;
    PlayedCodePage utf8(CP_UTF8);
    OutputPlugin plugin(dll.Path().c_str());
    FakeOutputInfo info;
    info.path = L"C:\\\u51FA\u529B\\movie.avi";  // 出力
    EXPECT_TRUE(plugin.Execute(&info));
    EXPECT_STREQ(dll.Control().seenSavePath, "C:\\\xE5\x87\xBA\xE5\x8A\x9B\\movie.avi");
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
