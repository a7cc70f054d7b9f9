// BGR hand-over frames to PA64 and HF64: the values of each level, the
// channel order, the row order and the padding left behind.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernels/kernel_test_support.hpp"
#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_pa64.hpp"
#include "pixels/half_float_bits.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

int GetUInt16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes[offset] | (bytes[offset + 1] << 8);
}

double HalfValue(int h) {  // halves of 0..1 only
    const int exponent = h >> 10, mantissa = h & 0x3FF;
    return exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
}

// One row of all 256 levels in each channel (B = k, G = 255 - k, R = 37k).
std::vector<std::uint8_t> EveryLevel() {
    std::vector<std::uint8_t> src(256 * 3);
    for (int k = 0; k < 256; ++k) {
        src[3 * k] = static_cast<std::uint8_t>(k);
        src[3 * k + 1] = static_cast<std::uint8_t>(255 - k);
        src[3 * k + 2] = static_cast<std::uint8_t>(37 * k);
    }
    return src;
}

TEST(BgrToPa64, EveryLevelIsRepeatedInBothBytesAndAlphaIsOpaque) {
    const auto src = EveryLevel();
    std::vector<std::uint8_t> dst(256 * 8);
    ASSERT_TRUE(BgrToPa64(src, dst, 256, 1));
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(GetUInt16(dst, 8 * k), src[3 * k + 2] * 257) << k;
        EXPECT_EQ(GetUInt16(dst, 8 * k + 2), src[3 * k + 1] * 257) << k;
        EXPECT_EQ(GetUInt16(dst, 8 * k + 4), src[3 * k] * 257) << k;
        EXPECT_EQ(GetUInt16(dst, 8 * k + 6), 65535) << k;
    }
}

// Against the nearest half found by search over every half of 0..1.
TEST(NearestHalfOfLevel, IsTheHalfNearestEachLevelOver255) {
    for (int v = 0; v < 256; ++v) {
        int nearest = 0;
        for (int h = 1; h <= kHalfOne; ++h) {
            if (std::fabs(HalfValue(h) - v / 255.0) < std::fabs(HalfValue(nearest) - v / 255.0)) nearest = h;
        }
        EXPECT_EQ(NearestHalfOfLevel(static_cast<std::uint32_t>(v)), nearest) << v;
    }
}

TEST(BgrToHf64, EveryLevelIsItsNearestHalfAndAlphaIsOne) {
    const auto src = EveryLevel();
    std::vector<std::uint8_t> dst(256 * 8);
    ASSERT_TRUE(BgrToHf64(src, dst, 256, 1));
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(GetUInt16(dst, 8 * k), NearestHalfOfLevel(src[3 * k + 2])) << k;
        EXPECT_EQ(GetUInt16(dst, 8 * k + 2), NearestHalfOfLevel(src[3 * k + 1])) << k;
        EXPECT_EQ(GetUInt16(dst, 8 * k + 4), NearestHalfOfLevel(src[3 * k])) << k;
        EXPECT_EQ(GetUInt16(dst, 8 * k + 6), kHalfOne) << k;
    }
}

// Width 1, height 2: rows of 4 bytes (one of padding) in, of 8 bytes out,
// top row first; the padding is not read into the picture.
TEST(BgrToRgba64, RowsKeepTheirOrderAndSkipThePadding) {
    const auto src = Bytes({10, 20, 30, 0xEE, 40, 50, 60, 0xEE});
    auto pa64 = Untouched(16), hf64 = Untouched(16);
    ASSERT_TRUE(BgrToPa64(src, pa64, 1, 2));
    ASSERT_TRUE(BgrToHf64(src, hf64, 1, 2));
    const int expected[] = {30, 20, 10, 255, 60, 50, 40, 255};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(GetUInt16(pa64, 2 * static_cast<std::size_t>(i)), expected[i] * 257) << i;
        EXPECT_EQ(GetUInt16(hf64, 2 * static_cast<std::size_t>(i)),
                  NearestHalfOfLevel(static_cast<std::uint32_t>(expected[i])))
            << i;
    }
}

TEST(BgrToRgba64, EmptyFramesSucceed) {
    EXPECT_TRUE(BgrToPa64({}, {}, 0, 3));
    EXPECT_TRUE(BgrToHf64({}, {}, 3, 0));
}

}  // namespace
