/*
 * Pins down the size arithmetic that frame buffers rest on: the bytes per row of each pixel
 * layout, the check that a frame fits a buffer, and the mapping of raw integers to the YUY2 range
 * and chroma settings. Each group is independent of the others, and the expected numbers are
 * written out instead of being computed by the functions under test.
 */
#include "pixels/frame_layouts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using namespace kestrom::aviutl::plugins::kernels;

struct StrideCase {
    std::int64_t width;
    std::int64_t bgr, yuy2, yc48, bgra;
};

class Strides : public testing::TestWithParam<StrideCase> {};

TEST_P(Strides, MatchTheRowSizesOfEachLayout) {
    const StrideCase& c = GetParam();
    EXPECT_EQ(BgrStride(c.width), c.bgr);
    EXPECT_EQ(Yuy2Stride(c.width), c.yuy2);
    EXPECT_EQ(Yc48Stride(c.width), c.yc48);
    EXPECT_EQ(BgraStride(c.width), c.bgra);
    // The hand-over rows are 24-bit DIB rows.
    EXPECT_EQ(DibStride(24, c.width), c.bgr);
}

// Width 41 shows the rounding: 41 * 3 = 123 is padded to 124 for BGR, YUY2 stores pixels in pairs
// and so takes 42 * 2 = 84, while YC48 (41 * 6 = 246) and BGRA (41 * 4 = 164) have no padding.
INSTANTIATE_TEST_SUITE_P(ByWidth, Strides,
                         testing::Values(StrideCase{0, 0, 0, 0, 0}, StrideCase{1, 4, 4, 6, 4},
                                         StrideCase{2, 8, 4, 12, 8}, StrideCase{3, 12, 8, 18, 12},
                                         StrideCase{4, 12, 8, 24, 16}, StrideCase{41, 124, 84, 246, 164}),
                         [](const auto& info) { return std::to_string(info.param.width); });

struct DibStrideCase {
    std::int64_t bits, width, stride;
};

class DibStrides : public testing::TestWithParam<DibStrideCase> {};

TEST_P(DibStrides, PadRowsToFourBytes) {
    EXPECT_EQ(DibStride(GetParam().bits, GetParam().width), GetParam().stride);
}

// Bits are rounded up to whole 32-bit units: 32 one-bit pixels fill 4 bytes and the 33rd opens
// another 4. In the last case 6 * 2147483647 = 12884901882 needs 2 bytes of padding to be a
// multiple of 4.
INSTANTIATE_TEST_SUITE_P(ByBitsAndWidth, DibStrides,
                         testing::Values(DibStrideCase{1, 1, 4}, DibStrideCase{1, 32, 4}, DibStrideCase{1, 33, 8},
                                         DibStrideCase{4, 8, 4}, DibStrideCase{4, 9, 8}, DibStrideCase{8, 5, 8},
                                         DibStrideCase{16, 3, 8}, DibStrideCase{32, 3, 12},
                                         // 32-bit widths whose rows leave the 32-bit range still come out right.
                                         DibStrideCase{48, std::numeric_limits<std::int32_t>::max(),
                                                       std::int64_t{6} * std::numeric_limits<std::int32_t>::max() + 2}));

// The first argument is the available size, the other two are multiplied: 4 * 3 needs exactly 12.
// A zero factor needs no bytes, and a negative one is refused however large the buffer is.
TEST(FrameFits, ComparesWithoutOverflow) {
    EXPECT_TRUE(FrameFits(12, 4, 3));
    EXPECT_FALSE(FrameFits(11, 4, 3));
    EXPECT_TRUE(FrameFits(0, 4, 0));
    EXPECT_TRUE(FrameFits(0, 0, 5));
    EXPECT_FALSE(FrameFits(100, -1, 1));
    EXPECT_FALSE(FrameFits(100, 1, -1));
    // A product that wraps in 64 bits must not pass as small.
    const std::int64_t huge = std::int64_t{1} << 33;
    // 2^33 * 2^33 is 2^66, which is 0 modulo 2^64 and would seem to fit into 16 bytes.
    EXPECT_FALSE(FrameFits(16, huge, huge));
}

struct EnumCase {
    std::int32_t value;
    Yuy2Range range;
    Yuy2Chroma chroma;
};

class EnumMapping : public testing::TestWithParam<EnumCase> {};

TEST_P(EnumMapping, ValuesOutsideTheEnumerationActAsTheDefault) {
    EXPECT_EQ(ToYuy2Range(GetParam().value), GetParam().range);
    EXPECT_EQ(ToYuy2Chroma(GetParam().value), GetParam().chroma);
}

// One integer goes through both mappings, which have different limits: 2 is outside the range
// setting and gives Full, yet it is a valid chroma, Average.
INSTANTIATE_TEST_SUITE_P(Values, EnumMapping,
                         testing::Values(EnumCase{0, Yuy2Range::Full, Yuy2Chroma::Left},
                                         EnumCase{1, Yuy2Range::Compressed, Yuy2Chroma::Right},
                                         EnumCase{2, Yuy2Range::Full, Yuy2Chroma::Average},
                                         EnumCase{3, Yuy2Range::Full, Yuy2Chroma::Left},
                                         EnumCase{-1, Yuy2Range::Full, Yuy2Chroma::Left},
                                         EnumCase{std::numeric_limits<std::int32_t>::min(), Yuy2Range::Full,
                                                  Yuy2Chroma::Left}));

}  // namespace
