// A 32-bit build refuses a 64-bit (second-generation) plug-in by its PE
// header, before the loader is asked.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "support/beside_exe.hpp"

namespace {

using namespace kestrom::aviutl::plugins;

TEST(InputPluginBitness, ASecondGenerationPluginIsRefusedAsA64BitOne) {
    std::vector<char> image(0x200, 0);
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = static_cast<char>(0x80);
    image[0x80] = 'P';
    image[0x81] = 'E';
    image[0x84] = 0x64;
    image[0x85] = static_cast<char>(0x86);
    // Named like a first-generation plug-in: the header decides, not the name.
    const std::wstring path = kestrom::aviutl::plugins::testing::BesideExe(L"looks_like_64bit.aui");
    std::ofstream(std::filesystem::path(path), std::ios::binary)
        .write(image.data(), static_cast<std::streamsize>(image.size()));
    try {
        InputPlugin plugin(path.c_str());
        ADD_FAILURE() << "loaded";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), path + L" は64ビットのプラグインです。32ビット版のライブラリでは読み込めません。");
    }
    ::DeleteFileW(path.c_str());
}

}  // namespace
