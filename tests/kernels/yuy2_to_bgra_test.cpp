/*
 * Converts small YUY2 frames to opaque BGRA and compares them byte for byte. Four source bytes, Y0
 * U Y1 V, describe two pixels. The value table sends one such pair per case through the conversion
 * in either range, and the plain tests pin which luma a pixel takes, how rows of odd width end and
 * that frames without pixels succeed. Those on layout keep compressed chroma at 128, which gives
 * pure greys, so a misplaced pixel shows by its level.
 */
#include "pixels/yuy2_to_bgra.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/kernel_test_support.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

struct Yuy2ValueCase {
    const char* name;
    Yuy2Range range;
    int y, u, v;
    int b, g, r;
};

class Yuy2Values : public testing::TestWithParam<Yuy2ValueCase> {};

// Both pixels of a pair carry the same luma here, so both positions are checked.
TEST_P(Yuy2Values, GiveTheExpectedOpaquePixel) {
    const Yuy2ValueCase& c = GetParam();
    const auto src = Bytes({c.y, c.u, c.y, c.v});
    auto dst = Untouched(8);
    ASSERT_TRUE(Yuy2ToBgra(src, dst, 2, 1, c.range));
    EXPECT_EQ(dst, Bytes({c.b, c.g, c.r, 255, c.b, c.g, c.r, 255}));
}

// Compressed luma runs from 16 to 235, so 128 gives (128 - 16) * 255 / 219 = 130.4, expected as
// 130, and 0 lies below black and clamps. In the full range luma is taken as it is, and chroma 128
// lies half a step off the centre, enough to move black to 1, 0, 1.
INSTANTIATE_TEST_SUITE_P(
    Ranges, Yuy2Values,
    testing::Values(Yuy2ValueCase{"CompressedBlack", Yuy2Range::Compressed, 16, 128, 128, 0, 0, 0},
                    Yuy2ValueCase{"CompressedWhite", Yuy2Range::Compressed, 235, 128, 128, 255, 255, 255},
                    Yuy2ValueCase{"CompressedMid", Yuy2Range::Compressed, 128, 128, 128, 130, 130, 130},
                    Yuy2ValueCase{"CompressedBelowBlackClamps", Yuy2Range::Compressed, 0, 128, 128, 0, 0, 0},
                    Yuy2ValueCase{"CompressedBlueMadeByOutputSide", Yuy2Range::Compressed, 41, 240, 110, 255, 0, 0},
                    // The full range centres chroma on 127.5, so 128 is not quite neutral.
                    Yuy2ValueCase{"FullBlack", Yuy2Range::Full, 0, 128, 128, 1, 0, 1},
                    Yuy2ValueCase{"FullWhite", Yuy2Range::Full, 255, 128, 128, 255, 254, 255},
                    Yuy2ValueCase{"FullBelowCentre", Yuy2Range::Full, 0, 127, 127, 0, 1, 0},
                    Yuy2ValueCase{"FullChromaZero", Yuy2Range::Full, 0, 0, 0, 0, 135, 0},
                    Yuy2ValueCase{"FullBlueMadeByOutputSide", Yuy2Range::Full, 29, 255, 107, 255, 0, 0},
                    Yuy2ValueCase{"FullChromaMaxClamps", Yuy2Range::Full, 255, 255, 255, 255, 120, 255}),
    [](const auto& info) { return std::string(info.param.name); });

// Y 0 with chroma 128 tells the two ranges apart: full gives 1, 0, 1, while compressed would clamp
// to 0, 0, 0.
TEST(Yuy2ToBgra, ScaleValueTwoConvertsAsFull) {
    const auto src = Bytes({0, 128, 0, 128});
    auto dst = Untouched(8);
    ASSERT_TRUE(Yuy2ToBgra(src, dst, 2, 1, ToYuy2Range(2)));
    EXPECT_EQ(dst, Bytes({1, 0, 1, 255, 1, 0, 1, 255}));
}

TEST(Yuy2ToBgra, EachPixelTakesItsOwnLumaAndThePairsChroma) {
    // Two pairs; chroma is never borrowed from the neighbouring pair.
    const auto src = Bytes({16, 128, 235, 128, /* pair 2 */ 235, 128, 16, 128});
    auto dst = Untouched(16);
    ASSERT_TRUE(Yuy2ToBgra(src, dst, 4, 1, Yuy2Range::Compressed));
    EXPECT_EQ(dst, Bytes({0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}));
}

// A row of 3 pixels occupies (3 + 1) / 2 = 2 whole pairs, so the second row starts at byte 8 and
// not at byte 6.
TEST(Yuy2ToBgra, OddWidthEndsEachRowWithOnePixelFromY0) {
    // Width 3, two rows of 8 bytes; the filler Y1 (235) of each last pair must never show.
    const auto src = Bytes({16, 128, 16, 128, 128, 128, 235, 128,  //
                            235, 128, 235, 128, 16, 128, 235, 128});
    // The conversion is given the first 24 bytes only; the 4 behind them must keep their filler.
    auto dst = Untouched(3 * 4 * 2 + 4);
    ASSERT_TRUE(Yuy2ToBgra(std::span(src), std::span(dst).first(24), 3, 2, Yuy2Range::Compressed));
    EXPECT_EQ(dst, Bytes({0, 0, 0, 255, 0, 0, 0, 255, 130, 130, 130, 255,          //
                          255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255,  //
                          kUntouched, kUntouched, kUntouched, kUntouched}));
}

// With rows of 2 bytes the second pixel would be read from luma 99 and come out grey instead of
// white.
TEST(Yuy2ToBgra, WidthOneReadsFourBytesPerRow) {
    const auto src = Bytes({16, 128, 99, 128, 235, 128, 99, 128});
    auto dst = Untouched(8);
    ASSERT_TRUE(Yuy2ToBgra(src, dst, 1, 2, Yuy2Range::Compressed));
    EXPECT_EQ(dst, Bytes({0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(Yuy2ToBgra, EmptyFramesSucceedWithoutWriting) {
    EXPECT_TRUE(Yuy2ToBgra({}, {}, 0, 0, Yuy2Range::Full));
    EXPECT_TRUE(Yuy2ToBgra({}, {}, 5, 0, Yuy2Range::Full));
    EXPECT_TRUE(Yuy2ToBgra({}, {}, 0, 5, Yuy2Range::Full));
}

}  // namespace
