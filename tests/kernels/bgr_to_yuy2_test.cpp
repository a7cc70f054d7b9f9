/*
 * Checks BGR to YUY2 conversion, where two pixels share one U and one V, under both ranges and all
 * three chroma choices. A table of fixed pairs sets the expected bytes, and further tests cover
 * what a single pair cannot show: a last pixel without a partner, several rows, and empty frames.
 * A sweep over the corner colours then holds the compressed range to its limits.
 */
#include "pixels/bgr_to_yuy2.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/kernel_test_support.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

struct PairCase {
    const char* name;
    Yuy2Range range;
    Yuy2Chroma chroma;
    std::vector<std::uint8_t> pair;  // two BGR pixels, then the 2 padding bytes of a width-2 row
    std::vector<std::uint8_t> yuy2;  // Y1, U, Y2, V
};

class BgrPairToYuy2 : public testing::TestWithParam<PairCase> {};

TEST_P(BgrPairToYuy2, GivesTheExpectedPair) {
    const PairCase& c = GetParam();
    auto dst = Untouched(4);
    ASSERT_TRUE(BgrToYuy2(c.pair, dst, 2, 1, c.range, c.chroma));
    EXPECT_EQ(dst, c.yuy2);
}

const auto kWhite = Bytes({255, 255, 255, 255, 255, 255, 0, 0});
const auto kBlack = Bytes({0, 0, 0, 0, 0, 0, 0, 0});
const auto kBlueThenRed = Bytes({255, 0, 0, 0, 0, 255, 0, 0});

// In the full range blue has Y 0.114 * 255 = 29 and red 0.299 * 255 = 76, whatever the chroma
// choice. Blue alone gives U 255, V 107 and red alone U 84, V 255, so Average expects (255 + 84) /
// 2, rounded up to 170, and (107 + 255) / 2 = 181.
INSTANTIATE_TEST_SUITE_P(
    Pairs, BgrPairToYuy2,
    testing::Values(
        PairCase{"FullWhite", Yuy2Range::Full, Yuy2Chroma::Average, kWhite, Bytes({255, 128, 255, 128})},
        PairCase{"CompressedWhite", Yuy2Range::Compressed, Yuy2Chroma::Average, kWhite, Bytes({235, 128, 235, 128})},
        PairCase{"FullBlack", Yuy2Range::Full, Yuy2Chroma::Left, kBlack, Bytes({0, 128, 0, 128})},
        PairCase{"CompressedBlack", Yuy2Range::Compressed, Yuy2Chroma::Right, kBlack, Bytes({16, 128, 16, 128})},
        PairCase{"FullBlueRedLeft", Yuy2Range::Full, Yuy2Chroma::Left, kBlueThenRed, Bytes({29, 255, 76, 107})},
        PairCase{"FullBlueRedRight", Yuy2Range::Full, Yuy2Chroma::Right, kBlueThenRed, Bytes({29, 84, 76, 255})},
        PairCase{"FullBlueRedAverage", Yuy2Range::Full, Yuy2Chroma::Average, kBlueThenRed, Bytes({29, 170, 76, 181})},
        PairCase{"CompressedBlueRedLeft", Yuy2Range::Compressed, Yuy2Chroma::Left, kBlueThenRed,
                 Bytes({41, 240, 82, 110})},
        PairCase{"CompressedBlueRedRight", Yuy2Range::Compressed, Yuy2Chroma::Right, kBlueThenRed,
                 Bytes({41, 90, 82, 240})},
        PairCase{"CompressedBlueRedAverage", Yuy2Range::Compressed, Yuy2Chroma::Average, kBlueThenRed,
                 Bytes({41, 165, 82, 175})}),
    [](const auto& info) { return std::string(info.param.name); });

class OddWidthBgrToYuy2 : public testing::TestWithParam<std::tuple<Yuy2Range, Yuy2Chroma>> {};

TEST_P(OddWidthBgrToYuy2, LastPairRepeatsTheLastPixelWhateverTheChromaChoice) {
    const auto [range, chroma] = GetParam();
    // Width 3 (row 12 bytes, 3 padding bytes that must not be read as a pixel).
    const auto src = Bytes({255, 0, 0, 0, 0, 255, /* last */ 0, 255, 0, /* padding */ 9, 200, 77});
    // Width 3 makes two pairs, 8 bytes; the 4 extra bytes lie outside the span passed in and show
    // any write past the row.
    auto odd = Untouched(8 + 4);
    ASSERT_TRUE(BgrToYuy2(std::span(src), std::span(odd).first(8), 3, 1, range, chroma));

    // The last pair must equal a pair of two copies of the last pixel.
    const auto green = Bytes({0, 255, 0, 0, 255, 0, 0, 0});
    auto twice = Untouched(4);
    // Both pixels are the same green, so Left serves as the reference for every chroma choice
    // under test.
    ASSERT_TRUE(BgrToYuy2(green, twice, 2, 1, range, Yuy2Chroma::Left));
    EXPECT_EQ(odd[4], odd[6]) << "Y2 repeats Y1";
    EXPECT_EQ(std::vector(odd.begin() + 4, odd.begin() + 8), twice);
    EXPECT_EQ(std::vector(odd.begin() + 8, odd.end()), Untouched(4));
}

INSTANTIATE_TEST_SUITE_P(AllSettings, OddWidthBgrToYuy2,
                         testing::Combine(testing::Values(Yuy2Range::Full, Yuy2Range::Compressed),
                                          testing::Values(Yuy2Chroma::Left, Yuy2Chroma::Right, Yuy2Chroma::Average)));

TEST(BgrToYuy2, RowsFollowTheirOwnStrides) {
    // Width 1, height 2: source rows of 4 bytes, YUY2 rows of 4 bytes.
    const auto src = Bytes({255, 255, 255, 1, 0, 0, 0, 2});
    auto dst = Untouched(8);
    ASSERT_TRUE(BgrToYuy2(src, dst, 1, 2, Yuy2Range::Full, Yuy2Chroma::Left));
    // Each row is a lone pixel that fills a whole pair. The second row must be read from byte 4,
    // after the padding byte, and written to byte 4.
    EXPECT_EQ(dst, Bytes({255, 128, 255, 128, 0, 128, 0, 128}));
}

TEST(BgrToYuy2, CompressedStaysWithinItsLimitedRange) {
    // Every pair of the eight corner colours, under every chroma choice.
    std::vector<std::vector<std::uint8_t>> corners;
    for (int b : {0, 255})
        for (int g : {0, 255})
            for (int r : {0, 255}) corners.push_back(Bytes({b, g, r}));
    // Ordered pairs matter because Left and Right take chroma from different pixels: 8 * 8 pairs
    // with 3 choices make 192 conversions.
    for (const auto& left : corners) {
        for (const auto& right : corners) {
            auto src = left;
            src.insert(src.end(), right.begin(), right.end());
            // Two pixels take 6 bytes; the zeros pad the row to its 8-byte stride.
            src.resize(8, 0);
            for (Yuy2Chroma chroma : {Yuy2Chroma::Left, Yuy2Chroma::Right, Yuy2Chroma::Average}) {
                std::vector<std::uint8_t> dst(4);
                ASSERT_TRUE(BgrToYuy2(src, dst, 2, 1, Yuy2Range::Compressed, chroma));
                for (int i = 0; i < 4; ++i) {
                    EXPECT_GE(dst[i], 16) << i;
                    // Even bytes are Y, at most 235; odd bytes are U and V, at most 240. All share
                    // the lower limit of 16.
                    EXPECT_LE(dst[i], i % 2 == 0 ? 235 : 240) << i;
                }
            }
        }
    }
}

TEST(BgrToYuy2, EmptyFramesSucceed) {
    // Either dimension being zero is enough for success with empty spans, even when the width is
    // odd.
    EXPECT_TRUE(BgrToYuy2({}, {}, 0, 2, Yuy2Range::Full, Yuy2Chroma::Left));
    EXPECT_TRUE(BgrToYuy2({}, {}, 7, 0, Yuy2Range::Compressed, Yuy2Chroma::Average));
}

}  // namespace
