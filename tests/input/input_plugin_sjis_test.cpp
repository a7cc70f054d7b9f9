// Text from a plug-in is in the system ANSI code page; run with a Japanese
// locale (Wine then uses code page 932).

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_input_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::TestHosting;
using kestrom::aviutl::plugins::testing::TestInputDll;

TEST(InputPluginShiftJis, NameAndFilterArriveAsUnicode) {
    ASSERT_EQ(::GetACP(), 932u) << "run this test with LC_ALL=ja_JP.UTF-8";
    TestInputDll dll;
    std::strcpy(dll.Control().pluginName, "\x83\x65\x83\x58\x83\x67\x93\xfc\x97\xcd");  // テスト入力
    const char filter[] = "\x93\xae\x89\xe6 (*.avi)\0*.avi\0";  // 動画 (*.avi)
    std::memcpy(dll.Control().fileFilter, filter, sizeof filter);
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(plugin.PluginName(), L"テスト入力");
    EXPECT_EQ(plugin.FileFilter(), L"動画 (*.avi)|*.avi");
}

}  // namespace
