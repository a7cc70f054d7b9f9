// A 32-bit build refuses a 64-bit (second-generation) plug-in by its PE
// header, before the loader is asked.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "support/beside_exe.hpp"
#include "support/pe_header_only.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;

TEST(InputPluginBitness, ASecondGenerationPluginIsRefusedAsA64BitOne) {
    KESTROM_SKIP_WHEN_OTHER_BITNESS("the 32-bit library's own refusal; the 64-bit one hosts such a plug-in");
    // Named like a first-generation plug-in: the header decides, not the name.
    const std::wstring path = kestrom::aviutl::plugins::testing::BesideExe(L"looks_like_64bit.aui");
    kestrom::aviutl::plugins::testing::WritePeHeaderOnly(path, 0x8664);
    try {
        InputPlugin plugin(path.c_str());
        ADD_FAILURE() << "loaded";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), path + L" は64ビットのプラグインです。32ビット版のライブラリでは読み込めません。");
    }
    ::DeleteFileW(path.c_str());
}

}  // namespace
