/*
 * Tests the in-place reversal of an image's row order, done with a scratch buffer of one row. A
 * table of heights compares the whole image with the expected order of row labels, and a separate
 * test passes a buffer longer than its frame.
 */
#include "pixels/flip_rows.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/kernel_test_support.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

struct FlipCase {
    std::int32_t height;
    std::vector<std::uint8_t> rowsAfter;  // the label of each row after the flip
};

class FlipRows : public testing::TestWithParam<FlipCase> {};

TEST_P(FlipRows, SwapsRowPairsAndKeepsAnOddMiddleRow) {
    const FlipCase& c = GetParam();
    const std::int32_t rowBytes = 5;
    std::vector<std::uint8_t> image;
    // All bytes of row r hold r, so the result shows where each row came from, and a row moved
    // only in part differs from the expected image.
    for (std::int32_t r = 0; r < c.height; ++r) image.insert(image.end(), rowBytes, static_cast<std::uint8_t>(r));
    auto scratch = Untouched(rowBytes);
    ASSERT_TRUE(FlipRowsInPlace(image, rowBytes, c.height, scratch));
    std::vector<std::uint8_t> expected;
    for (std::uint8_t label : c.rowsAfter) expected.insert(expected.end(), rowBytes, label);
    EXPECT_EQ(image, expected);
}

// Height 0 passes an empty image and must still return true.
INSTANTIATE_TEST_SUITE_P(Heights, FlipRows,
                         testing::Values(FlipCase{0, {}}, FlipCase{1, {0}}, FlipCase{2, {1, 0}},
                                         FlipCase{3, {2, 1, 0}}, FlipCase{4, {3, 2, 1, 0}}),
                         [](const auto& info) { return std::to_string(info.param.height); });

TEST(FlipRowsInPlace, LeavesBytesAfterTheFrameAlone) {
    // A buffer longer than the frame: only the first rowBytes * height bytes move.
    auto image = Bytes({1, 1, 2, 2, 9, 9});
    std::vector<std::uint8_t> scratch(2);
    ASSERT_TRUE(FlipRowsInPlace(image, 2, 2, scratch));
    EXPECT_EQ(image, Bytes({2, 2, 1, 1, 9, 9}));
}

}  // namespace
