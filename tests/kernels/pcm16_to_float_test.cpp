/*
 * Checks the conversion of little-endian 16-bit samples to 32-bit floats by running all 65536
 * sample values, then a short call that must leave the rest of its buffer alone, then a call with
 * no samples.
 */
#include "pixels/pcm16_to_float.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "kernels/kernel_test_support.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

// Puts the four bytes together low byte first and reinterprets the bits, so the result depends
// neither on alignment nor on the host's byte order.
float GetFloat(const std::vector<std::uint8_t>& bytes, std::size_t index) {
    std::uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits |= static_cast<std::uint32_t>(bytes[4 * index + k]) << (8 * k);
    return std::bit_cast<float>(bits);
}

TEST(Pcm16ToFloat, EverySampleValueIsItselfOver32768) {
    std::vector<std::uint8_t> src(65536 * 2);
    for (int v = -32768; v <= 32767; ++v) PutInt16(src, 2 * static_cast<std::size_t>(v + 32768), v);
    std::vector<std::uint8_t> dst(65536 * 4);
    ASSERT_TRUE(Pcm16ToFloat(src, dst, 65536));
    for (int v = -32768; v <= 32767; ++v) {
        // Exact equality is right here: dividing a 16-bit integer by a power of two loses nothing
        // in a float.
        ASSERT_EQ(static_cast<double>(GetFloat(dst, static_cast<std::size_t>(v + 32768))), v / 32768.0) << v;
    }
    EXPECT_EQ(GetFloat(dst, 0), -1.0f);
    EXPECT_EQ(GetFloat(dst, 65535), 0.999969482421875f);
}

TEST(Pcm16ToFloat, WritesOnlyTheSamplesAsked) {
    // 0x4000 is 16384, hence 0.5, and 0xC000 is -16384, hence -0.5. The third sample is there to
    // be ignored, as only two are asked for.
    const auto src = Bytes({0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F});
    auto dst = Untouched(12);
    ASSERT_TRUE(Pcm16ToFloat(src, dst, 2));
    EXPECT_EQ(GetFloat(dst, 0), 0.5f);
    EXPECT_EQ(GetFloat(dst, 1), -0.5f);
    EXPECT_EQ(std::vector<std::uint8_t>(dst.begin() + 8, dst.end()), Untouched(4));
}

TEST(Pcm16ToFloat, NoSamplesSucceed) { EXPECT_TRUE(Pcm16ToFloat({}, {}, 0)); }

}  // namespace
