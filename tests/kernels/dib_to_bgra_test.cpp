#include "pixels/dib_to_bgra.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/kernel_test_support.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;
using F = DibPixelFormat;

// Palette entry i is (blue i, green 100 + i, red 200 - i) with a reserved
// byte of 0, which must not become the alpha.
std::vector<std::uint8_t> Palette(int entries) {
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < entries; ++i) palette.insert(palette.end(), {std::uint8_t(i), std::uint8_t(100 + i), std::uint8_t(200 - i), 0});
    return palette;
}

std::vector<std::uint8_t> Entry(int i) { return Bytes({i, 100 + i, 200 - i, 255}); }

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct DibCase {
    const char* name;
    F format;
    std::int32_t width, height;
    bool topDown;
    std::vector<std::uint8_t> pixels;  // padded rows as they lie in memory
    std::vector<std::uint8_t> bgra;    // the expected top-down output
    int paletteEntries = 0;
};

class DibToBgraTable : public testing::TestWithParam<DibCase> {};

TEST_P(DibToBgraTable, ConvertsToTopDownBgra) {
    const DibCase& c = GetParam();
    const auto palette = Palette(c.paletteEntries);
    const DibSource source{c.pixels, palette, c.width, c.height, c.topDown, c.format};
    auto dst = Untouched(c.bgra.size() + 4);
    ASSERT_TRUE(DibToBgra(source, std::span(dst).first(c.bgra.size())));
    EXPECT_EQ(std::vector(dst.begin(), dst.end() - 4), c.bgra);
    EXPECT_EQ(std::vector(dst.end() - 4, dst.end()), Untouched(4)) << "wrote past the frame";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DibToBgraTable,
    testing::Values(
        // Leftmost pixel in the most significant bit; 10 pixels span two bytes.
        DibCase{"Indexed1", F::Indexed1, 10, 1, true, Bytes({0b10110000, 0b01000000, 0xFF, 0xFF}),
                Concat({Entry(1), Entry(0), Entry(1), Entry(1), Entry(0), Entry(0), Entry(0), Entry(0), Entry(0),
                        Entry(1)}),
                2},
        // Leftmost pixel in the high nibble; the odd width's last low nibble is never used.
        DibCase{"Indexed4", F::Indexed4, 3, 1, true, Bytes({0x1F, 0x3E, 0xFF, 0xFF}),
                Concat({Entry(1), Entry(15), Entry(3)}), 16},
        DibCase{"Indexed8BottomUp", F::Indexed8, 2, 2, false, Bytes({5, 200, 0, 0, 7, 255, 0, 0}),
                Concat({Entry(7), Entry(255), Entry(5), Entry(200)}), 256},
        // 5-bit channels widen as (v << 3) | (v >> 2): 1 gives 8, 16 gives 132, 31 gives 255.
        DibCase{"Rgb555", F::Rgb555, 6, 1, true,
                Bytes({0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0x00, 0x80, 0x21, 0x04, 0x10, 0x00}),
                Bytes({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255, 8, 8, 8, 255, 132, 0, 0, 255})},
        DibCase{"Argb1555", F::Argb1555, 2, 1, true, Bytes({0x1F, 0x80, 0x1F, 0x00}),
                Bytes({255, 0, 0, 255, 255, 0, 0, 0})},
        // 6-bit green widens as (v << 2) | (v >> 4): 1 gives 4, 32 gives 130, 63 gives 255.
        DibCase{"Rgb565", F::Rgb565, 5, 1, true, Bytes({0x00, 0xF8, 0xE0, 0x07, 0x20, 0x00, 0x00, 0x04, 0x1F, 0x00, 0, 0}),
                Bytes({0, 0, 255, 255, 0, 255, 0, 255, 0, 4, 0, 255, 0, 130, 0, 255, 255, 0, 0, 255})},
        // Width 1: rows of 3 pixel bytes and 1 filler; the last row in memory is the top row.
        DibCase{"Rgb24WidthOneBottomUp", F::Rgb24, 1, 2, false, Bytes({1, 2, 3, 0xEE, 4, 5, 6, 0xEE}),
                Bytes({4, 5, 6, 255, 1, 2, 3, 255})},
        DibCase{"Rgb24TopDown", F::Rgb24, 2, 2, true, Bytes({1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE}),
                Bytes({1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255})},
        DibCase{"Rgb32AlphaForced", F::Rgb32, 2, 1, true, Bytes({1, 2, 3, 0, 4, 5, 6, 77}),
                Bytes({1, 2, 3, 255, 4, 5, 6, 255})},
        DibCase{"Argb32CopiedBottomUp", F::Argb32, 2, 2, false, Bytes({1, 2, 3, 0, 4, 5, 6, 77, 9, 9, 9, 128, 8, 8, 8, 255}),
                Bytes({9, 9, 9, 128, 8, 8, 8, 255, 1, 2, 3, 0, 4, 5, 6, 77})},
        DibCase{"Argb32CopiedTopDown", F::Argb32, 1, 2, true, Bytes({1, 2, 3, 0, 4, 5, 6, 77}),
                Bytes({1, 2, 3, 0, 4, 5, 6, 77})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DibToBgra, EveryPaletteIndexShowsItsEntry) {
    std::vector<std::uint8_t> pixels(256);
    for (int i = 0; i < 256; ++i) pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    const auto palette = Palette(256);
    std::vector<std::uint8_t> dst(256 * 4);
    ASSERT_TRUE(DibToBgra({pixels, palette, 256, 1, false, F::Indexed8}, dst));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(std::vector(dst.begin() + 4 * i, dst.begin() + 4 * i + 4), Entry(i)) << i;
    }
}

TEST(DibToBgra, EmptyFramesSucceed) {
    EXPECT_TRUE(DibToBgra({{}, {}, 0, 3, false, F::Rgb24}, {}));
    EXPECT_TRUE(DibToBgra({{}, {}, 3, 0, true, F::Rgb32}, {}));
}

}  // namespace
