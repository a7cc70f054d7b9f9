/*
 * Checks the conversions between 16-bit samples and floats in both directions. All 65536 sample
 * values must survive the trip to float and back, a table of chosen floats pins down rounding,
 * clipping and NaN, and a target shorter than its source must make either call return false and
 * write nothing.
 */
#include "pixels/float_to_pcm16.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace kestrom::aviutl::plugins::kernels;

TEST(FloatToPcm16, EverySampleValueComesBackExactly) {
    std::vector<std::int16_t> values(65536);
    // The index is the sample plus 32768, so the first element is -32768, whose float is checked
    // below.
    for (int v = -32768; v <= 32767; ++v) values[static_cast<std::size_t>(v + 32768)] = static_cast<std::int16_t>(v);
    std::vector<float> floats(values.size());
    ASSERT_TRUE(Pcm16ToFloatSamples(values, floats));
    std::vector<std::int16_t> back(values.size());
    ASSERT_TRUE(FloatToPcm16(floats, back));
    EXPECT_EQ(back, values);
    EXPECT_EQ(floats.front(), -1.0f);
}

TEST(FloatToPcm16, RoundsTiesToEvenAndClipsOutOfRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in;
        std::int16_t out;
    };
    // Fractions over 32768 are parts of one sample step: 1.5 and 2.5 steps both give the even 2,
    // while 0.6 gives 1. 1.0 would be 32768, one past the range, so it clips.
    const Case cases[] = {
        {0.5f / 32768, 0},   {1.5f / 32768, 2},  {2.5f / 32768, 2},   {-0.5f / 32768, 0}, {-1.5f / 32768, -2},
        {0.6f / 32768, 1},   {1.0f, 32767},      {-1.0f, -32768},     {1.5f, 32767},      {-7.0f, -32768},
        {inf, 32767},        {-inf, -32768},     {nan, 0},
    };
    for (const Case& c : cases) {
        // 99 is no expected result, so a call that wrote nothing would show.
        std::int16_t out = 99;
        ASSERT_TRUE(FloatToPcm16(std::span(&c.in, 1), std::span(&out, 1)));
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(FloatToPcm16, ShortTargetsAreRefusedUntouched) {
    const std::vector<float> in = {0.25f, 0.5f};
    std::vector<std::int16_t> out(1, 7);
    EXPECT_FALSE(FloatToPcm16(in, out));
    EXPECT_EQ(out[0], 7);
    std::vector<float> back(1, 3.0f);
    const std::vector<std::int16_t> samples = {1, 2};
    EXPECT_FALSE(Pcm16ToFloatSamples(samples, back));
    EXPECT_EQ(back[0], 3.0f);
}

}  // namespace
