/*
 * Converts single YC48 pixels and a small frame to BGRA and compares the result byte for byte. A
 * source pixel is three signed 16-bit values, Y, Cb and Cr, and the output is four bytes with
 * alpha 255. The value table covers rounding, chroma and clamping, and the two plain tests cover
 * the pixel order across rows and frames without pixels.
 */
#include "pixels/yc48_to_bgra.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/kernel_test_support.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

struct Yc48ValueCase {
    const char* name;
    int y, cb, cr;
    int b, g, r;
};

class Yc48Values : public testing::TestWithParam<Yc48ValueCase> {};

TEST_P(Yc48Values, GiveTheExpectedOpaquePixel) {
    const Yc48ValueCase& c = GetParam();
    std::vector<std::uint8_t> src(6);
    PutInt16(src, 0, c.y);
    PutInt16(src, 2, c.cb);
    PutInt16(src, 4, c.cr);
    auto dst = Untouched(4);
    ASSERT_TRUE(Yc48ToBgra(src, dst, 1, 1));
    EXPECT_EQ(dst, Bytes({c.b, c.g, c.r, 255}));
}

// Luma 4096 is full white. Half of it gives 2048 * 255 / 4096 = 127.5, expected as 128, and 16
// gives 0.996, expected as 1. Results outside 0 to 255 must clamp, not wrap.
INSTANTIATE_TEST_SUITE_P(
    Values, Yc48Values,
    testing::Values(Yc48ValueCase{"Black", 0, 0, 0, 0, 0, 0}, Yc48ValueCase{"White", 4096, 0, 0, 255, 255, 255},
                    Yc48ValueCase{"Half", 2048, 0, 0, 128, 128, 128}, Yc48ValueCase{"Y16", 16, 0, 0, 1, 1, 1},
                    // A chroma term is floored to a multiple of 1024 before it is added.
                    Yc48ValueCase{"Cr3", 0, 0, 3, 0, 0, 1}, Yc48ValueCase{"Cr1", 0, 0, 1, 0, 0, 0},
                    // Unfloored, the red term would carry this pixel over to 2.
                    Yc48ValueCase{"Y16Cr3", 16, 0, 3, 1, 1, 1},
                    Yc48ValueCase{"FullChroma", 4096, 2048, 2048, 255, 120, 255},
                    Yc48ValueCase{"NegativeLumaClamps", -4096, 0, 0, 0, 0, 0},
                    Yc48ValueCase{"ExtremesClamp", 32767, -32768, 32767, 0, 255, 255},
                    Yc48ValueCase{"MostNegative", -32768, -32768, -32768, 0, 119, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Yc48ToBgra, RowsOfSixBytesPerPixelStayInOrder) {
    // Width 3, height 2: black, white, half / white, black, half.
    const int luma[] = {0, 4096, 2048, 4096, 0, 2048};
    // Rows are packed without padding: 3 pixels of 6 bytes make 18, so pixel 3, the first of the
    // second row, starts at byte 18.
    std::vector<std::uint8_t> src(3 * 6 * 2, 0);
    for (int i = 0; i < 6; ++i) PutInt16(src, static_cast<std::size_t>(i) * 6, luma[i]);
    auto dst = Untouched(3 * 4 * 2);
    ASSERT_TRUE(Yc48ToBgra(src, dst, 3, 2));
    EXPECT_EQ(dst, Bytes({0, 0, 0, 255, 255, 255, 255, 255, 128, 128, 128, 255,  //
                          255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255}));
}

TEST(Yc48ToBgra, EmptyFramesSucceed) {
    EXPECT_TRUE(Yc48ToBgra({}, {}, 0, 3));
    EXPECT_TRUE(Yc48ToBgra({}, {}, 3, 0));
}

}  // namespace
