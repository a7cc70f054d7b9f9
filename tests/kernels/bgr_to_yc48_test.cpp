/*
 * Compares YC48 output with signed 16-bit values, first for single pixels from a table of colours,
 * then for a two-row frame that shows the layout. Source pixels are B, G, R in rows padded to 4
 * bytes; output is Y, Cb, Cr, 6 bytes a pixel with no row padding. Empty frames must succeed.
 */
#include "pixels/bgr_to_yc48.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/kernel_test_support.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

struct Yc48Case {
    const char* name;
    int b, g, r;
    int y, cb, cr;
};

class BgrToYc48Values : public testing::TestWithParam<Yc48Case> {};

TEST_P(BgrToYc48Values, GiveTheExpectedSignedTriple) {
    const Yc48Case& c = GetParam();
    const auto src = Bytes({c.b, c.g, c.r, 0});
    auto dst = Untouched(6);
    ASSERT_TRUE(BgrToYc48(src, dst, 1, 1));
    EXPECT_EQ(GetInt16(dst, 0), c.y);
    EXPECT_EQ(GetInt16(dst, 2), c.cb);
    EXPECT_EQ(GetInt16(dst, 4), c.cr);
}

// White's luma is 4096 and chroma centres on 0, so blue alone gives 0.114 * 4096, about 467.
// Grey16 expects -1, not 0, in both chroma words, which fixes the rounding.
INSTANTIATE_TEST_SUITE_P(Colours, BgrToYc48Values,
                         testing::Values(Yc48Case{"White", 255, 255, 255, 4096, 0, 0},
                                         Yc48Case{"Black", 0, 0, 0, 0, 0, 0},
                                         Yc48Case{"Blue", 255, 0, 0, 467, 2048, -333},
                                         Yc48Case{"Red", 0, 0, 255, 1225, -691, 2048},
                                         Yc48Case{"Grey16", 16, 16, 16, 257, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BgrToYc48, SkipsRowPaddingAndPacksRows) {
    // Width 1, height 2: source rows of 4 bytes (padding 0x77), YC48 rows of 6.
    const auto src = Bytes({255, 255, 255, 0x77, 0, 0, 0, 0x77});
    auto dst = Untouched(12 + 2);
    ASSERT_TRUE(BgrToYc48(std::span(src), std::span(dst).first(12), 1, 2));
    // White's 4096 is 0x1000, stored low byte first; the two bytes beyond the output span must
    // keep their fill.
    EXPECT_EQ(dst, Bytes({0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kUntouched, kUntouched}));
}

TEST(BgrToYc48, EmptyFramesSucceed) {
    EXPECT_TRUE(BgrToYc48({}, {}, 0, 2));
    EXPECT_TRUE(BgrToYc48({}, {}, 2, 0));
}

}  // namespace
