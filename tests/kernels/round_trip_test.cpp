// Frames the output side makes come back as the colours they started from
// when the input side reads them.

#include <gtest/gtest.h>

#include <vector>

#include "pixels/yc48_to_bgra.hpp"
#include "pixels/yuy2_to_bgra.hpp"
#include "kernels/kernel_test_support.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

class Yuy2RoundTrip : public testing::TestWithParam<Yuy2Range> {};

// Two neighbouring pixels share one chroma pair in YUY2, and Left takes it from the blue pixel.
// Red therefore comes back with the wrong colour, and only the first four output bytes are
// compared. The last two source bytes are row padding.
TEST_P(Yuy2RoundTrip, BlueLeftOfRedComesBackPureBlue) {
    const auto bgr = Bytes({255, 0, 0, 0, 0, 255, 0, 0});
    std::vector<std::uint8_t> yuy2(4), bgra(8);
    ASSERT_TRUE(BgrToYuy2(bgr, yuy2, 2, 1, GetParam(), Yuy2Chroma::Left));
    ASSERT_TRUE(Yuy2ToBgra(yuy2, bgra, 2, 1, GetParam()));
    EXPECT_EQ(std::vector(bgra.begin(), bgra.begin() + 4), Bytes({255, 0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(Ranges, Yuy2RoundTrip, testing::Values(Yuy2Range::Full, Yuy2Range::Compressed));

// YC48 keeps the chroma of each pixel, so here red survives next to blue. The 9 colour bytes are
// padded to a row of 12, and the YC48 row takes 3 * 6 = 18 bytes.
TEST(Yc48RoundTrip, BlueRedAndGreyComeBackExactly) {
    // Width 3: blue, red, grey 16.
    const auto bgr = Bytes({255, 0, 0, 0, 0, 255, 16, 16, 16, 0, 0, 0});
    std::vector<std::uint8_t> yc48(18), bgra(12);
    ASSERT_TRUE(BgrToYc48(bgr, yc48, 3, 1));
    ASSERT_TRUE(Yc48ToBgra(yc48, bgra, 3, 1));
    EXPECT_EQ(bgra, Bytes({255, 0, 0, 255, 0, 0, 255, 255, 16, 16, 16, 255}));
}

}  // namespace
