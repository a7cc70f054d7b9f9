/*
 * Checks the conversion of premultiplied 16-bit RGBA pixels to straight 8-bit BGRA. Table cases
 * give one pixel each and compare four output bytes with worked values, while a sweep compares
 * many colour and alpha pairs with the same division done in double precision. The remaining tests
 * cover the order of pixels over two rows and frames without pixels. Source pixels are built as
 * bytes by one helper, so the tests also fix the channel order in memory.
 */
#include "pixels/pa64_to_bgra.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernels/kernel_test_support.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

// Stores the channels in the order R, G, B, A, low byte first. PutInt16 narrows to 16 bits and
// keeps the bit pattern, so 65535 becomes FF FF although it does not fit a signed value.
std::vector<std::uint8_t> Pa64Pixel(int r, int g, int b, int a) {
    std::vector<std::uint8_t> bytes(8);
    PutInt16(bytes, 0, r);
    PutInt16(bytes, 2, g);
    PutInt16(bytes, 4, b);
    PutInt16(bytes, 6, a);
    return bytes;
}

struct Pa64Case {
    const char* name;
    int r, g, b, a;            // premultiplied, 16 bits
    int outB, outG, outR, outA;  // straight, 8 bits
};

class Pa64Values : public testing::TestWithParam<Pa64Case> {};

// The destination starts as sentinel bytes, so a channel the kernel fails to write shows up in the
// comparison.
TEST_P(Pa64Values, GiveTheStraightPixel) {
    const Pa64Case& c = GetParam();
    auto dst = Untouched(4);
    ASSERT_TRUE(Pa64ToBgra(Pa64Pixel(c.r, c.g, c.b, c.a), dst, 1, 1));
    EXPECT_EQ(dst, Bytes({c.outB, c.outG, c.outR, c.outA}));
}

INSTANTIATE_TEST_SUITE_P(
    Values, Pa64Values,
    testing::Values(
        Pa64Case{"OpaqueKeepsTheChannelOrder", 65535, 32768, 0, 65535, 0, 128, 255, 255},
        // Opaque levels are the nearest of C / 257: 128 is nearer 0, 129 nearer 1.
        Pa64Case{"OpaqueRoundsToTheNearestLevel", 128, 129, 32767, 65535, 127, 1, 0, 255},
        Pa64Case{"AlphaZeroIsAllZero", 65535, 65535, 65535, 0, 0, 0, 0, 0},
        Pa64Case{"AlphaOneIsAllZero", 1, 1, 0, 1, 0, 0, 0, 0},
        // 128 / 65535 is below half an 8-bit level; 129 is above it.
        Pa64Case{"AlphaWithoutAnEightBitLevelIsAllZero", 128, 64, 0, 128, 0, 0, 0, 0},
        Pa64Case{"SmallestVisibleAlphaKeepsItsColour", 129, 65, 0, 129, 0, 128, 255, 1},
        Pa64Case{"HalfAlphaDoublesTheColour", 16384, 32768, 0, 32768, 0, 255, 128, 128},
        // 255 * 2 / 1020 is exactly one half: rounded up.
        Pa64Case{"HalvesRoundUp", 2, 1, 0, 1020, 0, 0, 1, 4},
        Pa64Case{"ColourAboveItsAlphaGives255", 65535, 40000, 30001, 30000, 255, 255, 255, 117}),
    [](const auto& info) { return std::string(info.param.name); });

// Each colour is the 8-bit level nearest its straight value (halves up), for
// colours and alphas across the whole range.
TEST(Pa64ToBgra, ColoursAreTheNearestStraightLevels) {
    std::vector<std::uint8_t> src;
    // Alpha starts at 129, the first whose 8-bit level is not zero: 129 * 255 / 65535 is 0.502,
    // while 128 gives 0.498 and an all-zero pixel, for which the division below would not hold.
    for (int a = 129; a <= 65535; a += 97) {
        for (int c : {0, 1, a / 3, a / 2, a - 1, a}) {
            const auto pixel = Pa64Pixel(c, c, c, a);
            src.insert(src.end(), pixel.begin(), pixel.end());
        }
    }
    const auto width = static_cast<std::int32_t>(src.size() / 8);
    std::vector<std::uint8_t> dst(static_cast<std::size_t>(width) * 4);
    ASSERT_TRUE(Pa64ToBgra(src, dst, width, 1));
    for (std::int32_t i = 0; i < width; ++i) {
        // The values are read back as unsigned here; GetInt16 would make those above 32767
        // negative.
        const int c = src[8 * i] | (src[8 * i + 1] << 8), a = src[8 * i + 6] | (src[8 * i + 7] << 8);
        const double straight = 255.0 * c / a;
        // Checking blue is enough, as all three colours of a pixel hold the same c. With c = 43
        // and a = 129 the straight value is exactly 85.
        EXPECT_EQ(dst[4 * i], static_cast<int>(std::floor(straight + 0.5))) << c << " / " << a;
        EXPECT_EQ(dst[4 * i + 3], static_cast<int>(std::floor(255.0 * a / 65535 + 0.5))) << a;
    }
}

TEST(Pa64ToBgra, RowsOfEightBytesPerPixelStayInOrder) {
    // Width 2, height 2: white, transparent / half grey, black.
    std::vector<std::uint8_t> src;
    // 32896 is 128 * 257, so the opaque grey converts to 128 without rounding.
    for (const auto& pixel : {Pa64Pixel(65535, 65535, 65535, 65535), Pa64Pixel(0, 0, 0, 0),
                              Pa64Pixel(32896, 32896, 32896, 65535), Pa64Pixel(0, 0, 0, 65535)}) {
        src.insert(src.end(), pixel.begin(), pixel.end());
    }
    auto dst = Untouched(16);
    ASSERT_TRUE(Pa64ToBgra(src, dst, 2, 2));
    EXPECT_EQ(dst, Bytes({255, 255, 255, 255, 0, 0, 0, 0, 128, 128, 128, 255, 0, 0, 0, 255}));
}

TEST(Pa64ToBgra, EmptyFramesSucceed) {
    EXPECT_TRUE(Pa64ToBgra({}, {}, 0, 3));
    EXPECT_TRUE(Pa64ToBgra({}, {}, 3, 0));
}

}  // namespace
