/*
 * Checks that the conversion moves each whole row of a BGR frame, padding included, to its
 * mirrored position. The widths give 1, 3 and 0 bytes of padding, and a frame with no columns or
 * no rows must still succeed.
 */
#include "pixels/bgr_to_bottom_up.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pixels/frame_layouts.hpp"
#include "kernels/kernel_test_support.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

class BottomUpBgr : public testing::TestWithParam<std::int32_t> {};

TEST_P(BottomUpBgr, ReversesWholeRowsPaddingIncluded) {
    const std::int32_t width = GetParam();
    const std::int32_t height = 3;
    const auto stride = static_cast<std::size_t>(BgrStride(width));
    // Random bytes, padding included, so a dropped or misplaced pad byte shows.
    const auto src = Noise(stride * height, static_cast<std::uint32_t>(width));
    auto dst = Untouched(stride * height);
    ASSERT_TRUE(BgrToBottomUpBgr(src, dst, width, height));
    for (std::int32_t r = 0; r < height; ++r) {
        const auto from = src.begin() + static_cast<std::ptrdiff_t>(r * stride);
        // At width 1 the stride is 4, so source row 0 is looked for at byte 8, row 1 at byte 4 and
        // row 2 at byte 0.
        const auto to = dst.begin() + static_cast<std::ptrdiff_t>((height - 1 - r) * stride);
        EXPECT_TRUE(std::equal(from, from + static_cast<std::ptrdiff_t>(stride), to)) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, BottomUpBgr, testing::Values(1, 3, 4, 41));

TEST(BgrToBottomUpBgr, EmptyFramesSucceed) {
    EXPECT_TRUE(BgrToBottomUpBgr({}, {}, 0, 4));
    EXPECT_TRUE(BgrToBottomUpBgr({}, {}, 4, 0));
}

}  // namespace
