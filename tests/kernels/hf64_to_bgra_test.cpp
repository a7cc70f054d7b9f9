/*
 * Tests the conversion of pixels made of four half floats, premultiplied and in the order R, G, B,
 * A, to straight 8-bit BGRA. A table covers single pixels with special values, and further tests
 * cover row order and empty frames. The step from a half to 16 bits is checked on its own for
 * every bit pattern against a plain decoder in double precision.
 */
#include "pixels/hf64_to_bgra.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernels/kernel_test_support.hpp"
#include "pixels/half_float_bits.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

// The offsets set the source order R, G, B, A, two bytes each, whereas the expected pixels are
// listed as B, G, R, A.
std::vector<std::uint8_t> Hf64Pixel(int r, int g, int b, int a) {
    std::vector<std::uint8_t> bytes(8);
    PutInt16(bytes, 0, r);
    PutInt16(bytes, 2, g);
    PutInt16(bytes, 4, b);
    PutInt16(bytes, 6, a);
    return bytes;
}

// Half bit patterns: a sign bit, 5 exponent bits with a bias of 15 and 10 mantissa bits. 0x3C00
// has exponent 15 and is 1.0; one step less in the exponent, 0x3800, is 0.5.
constexpr int kOne = 0x3C00, kHalf = 0x3800, kQuarter = 0x3400, kTwo = 0x4000;
constexpr int kInfinity = 0x7C00, kMinusInfinity = 0xFC00, kNan = 0x7E00, kMinusNan = 0xFE00;
constexpr int kMinusZero = 0x8000, kMinusHalf = 0xB800, kSmallestSubnormal = 0x0001;

struct Hf64Case {
    const char* name;
    int r, g, b, a;              // half bits, premultiplied
    int outB, outG, outR, outA;  // straight, 8 bits
};

class Hf64Values : public testing::TestWithParam<Hf64Case> {};

TEST_P(Hf64Values, GiveTheStraightPixel) {
    const Hf64Case& c = GetParam();
    auto dst = Untouched(4);
    ASSERT_TRUE(Hf64ToBgra(Hf64Pixel(c.r, c.g, c.b, c.a), dst, 1, 1));
    EXPECT_EQ(dst, Bytes({c.outB, c.outG, c.outR, c.outA}));
}

INSTANTIATE_TEST_SUITE_P(
    Values, Hf64Values,
    testing::Values(
        Hf64Case{"OpaqueKeepsTheChannelOrder", kOne, kHalf, 0, kOne, 0, 128, 255, 255},
        Hf64Case{"NanIsZero", kNan, kMinusNan, kOne, kOne, 255, 0, 0, 255},
        Hf64Case{"InfinityIsOne", kInfinity, kMinusInfinity, kOne, kOne, 255, 0, 255, 255},
        Hf64Case{"NegativesAreZero", kMinusHalf, kMinusZero, kSmallestSubnormal, kOne, 0, 0, 0, 255},
        Hf64Case{"AboveOneIsOne", kTwo, 0x3C01, kHalf, kOne, 128, 255, 255, 255},
        Hf64Case{"HalfAlphaDoublesTheColour", kQuarter, kHalf, 0, kHalf, 0, 255, 128, 128},
        Hf64Case{"ColourAboveItsAlphaGives255", kTwo, kOne, kHalf, kQuarter, 255, 255, 255, 64},
        Hf64Case{"AlphaAboveOneIsOpaque", kHalf, 0, 0, kTwo, 0, 0, 128, 255},
        Hf64Case{"InfiniteAlphaIsOpaque", kHalf, 0, 0, kInfinity, 0, 0, 128, 255},
        Hf64Case{"NanAlphaIsAllZero", kOne, kOne, kOne, kNan, 0, 0, 0, 0},
        Hf64Case{"NegativeAlphaIsAllZero", kOne, kOne, kOne, kMinusHalf, 0, 0, 0, 0},
        Hf64Case{"SubnormalAlphaIsAllZero", 1, 1, 1, kSmallestSubnormal, 0, 0, 0, 0},
        // 0x1804 is 128.998 / 65535, 128 in 16 bits: no 8-bit level. 0x1805 gives 129.
        Hf64Case{"AlphaWithoutAnEightBitLevelIsAllZero", 0x1804, 0x1804, 0x1804, 0x1804, 0, 0, 0, 0},
        Hf64Case{"SmallestVisibleAlphaKeepsItsColour", 0x1805, 0, 0, 0x1805, 0, 0, 255, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The value of a half, decoded the plain way (in double precision).
double HalfValue(std::uint16_t h) {
    const int exponent = (h >> 10) & 31, mantissa = h & 0x3FF;
    const double sign = (h & 0x8000) != 0 ? -1.0 : 1.0;
    if (exponent == 31) return mantissa != 0 ? NAN : sign * INFINITY;
    // Subnormals have no implied leading 1, so 0x0001 is 2^-24, and a zero mantissa gives zero.
    if (exponent == 0) return sign * std::ldexp(mantissa, -24);
    // The implied 1 is worth 1024 here, and 25 is the bias of 15 plus the 10 mantissa bits: 0x3800
    // gives 1024 * 2^(14 - 25) = 0.5.
    return sign * std::ldexp(1024 + mantissa, exponent - 25);
}

// The 16-bit value of every half bit pattern: round(65535 * value) after NaN
// to 0 and clipping to 0..1, halves up.
TEST(HalfToUnorm16, EveryBitPatternIsTheNearestSixteenBitValueOfItsClippedValue) {
    // The counter is wider than 16 bits because a 16-bit one would wrap to 0 after 0xFFFF and the
    // loop would not end.
    for (std::uint32_t h = 0; h <= 0xFFFF; ++h) {
        const double value = HalfValue(static_cast<std::uint16_t>(h));
        const double clipped = std::isnan(value) ? 0.0 : std::fmin(1.0, std::fmax(0.0, value));
        // A half has at most 11 significant bits, so its product with 65535 is exact in double.
        // 0x1804 gives about 128.498 and rounds to 128, while 0x1805 gives about 128.623 and
        // rounds to 129.
        ASSERT_EQ(HalfToUnorm16(static_cast<std::uint16_t>(h)), static_cast<int>(std::floor(clipped * 65535 + 0.5)))
            << std::hex << h;
    }
}

TEST(Hf64ToBgra, RowsOfEightBytesPerPixelStayInOrder) {
    // Width 2, height 2: white, transparent / half grey, black.
    std::vector<std::uint8_t> src;
    // The second pixel has full colour but alpha 0, so all four of its output bytes must be 0.
    for (const auto& pixel : {Hf64Pixel(kOne, kOne, kOne, kOne), Hf64Pixel(kOne, kOne, kOne, 0),
                              Hf64Pixel(kHalf, kHalf, kHalf, kOne), Hf64Pixel(0, 0, 0, kOne)}) {
        src.insert(src.end(), pixel.begin(), pixel.end());
    }
    auto dst = Untouched(16);
    ASSERT_TRUE(Hf64ToBgra(src, dst, 2, 2));
    EXPECT_EQ(dst, Bytes({255, 255, 255, 255, 0, 0, 0, 0, 128, 128, 128, 255, 0, 0, 0, 255}));
}

// Either dimension may be zero, and the empty spans must then be accepted.
TEST(Hf64ToBgra, EmptyFramesSucceed) {
    EXPECT_TRUE(Hf64ToBgra({}, {}, 0, 3));
    EXPECT_TRUE(Hf64ToBgra({}, {}, 3, 0));
}

}  // namespace
