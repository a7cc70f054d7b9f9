// The first-generation filters work in YC48: a frame goes in through the
// output side's BGR to YC48 formula and comes back through the input side's
// YC48 to BGRA one. The two formulas are inverse to each other on 8-bit
// colours: a filter that changes nothing gives every one of the 2^24
// colours back exactly (the figures are printed).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pixels/bgr_to_yc48.hpp"
#include "pixels/yc48_to_bgra.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;

constexpr int kRoundTripBound = 0;

TEST(Yc48RoundTripBound, EveryColourComesBackExactly) {
    // 4096 x 4096 pixels: every 24-bit colour once, in 16 slices of rows.
    const std::int32_t w = 4096, h = 256;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(w) * h * 4), back(bgra.size());
    std::vector<std::uint8_t> yc(static_cast<std::size_t>(w) * h * 6);
    std::array<long, 4> byError{};
    int worst = 0;
    for (std::uint32_t slice = 0; slice < 16; ++slice) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
            const std::uint32_t colour = slice * (static_cast<std::uint32_t>(w) * h) + static_cast<std::uint32_t>(i);
            bgra[i * 4] = static_cast<std::uint8_t>(colour);
            bgra[i * 4 + 1] = static_cast<std::uint8_t>(colour >> 8);
            bgra[i * 4 + 2] = static_cast<std::uint8_t>(colour >> 16);
            bgra[i * 4 + 3] = 255;
        }
        ASSERT_TRUE(BgraToYc48(bgra, yc, w, h, static_cast<std::int64_t>(w) * 6));
        ASSERT_TRUE(Yc48ToBgra(yc, back, w, h));
        for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
            int pixelWorst = 0;
            for (int c = 0; c < 3; ++c) pixelWorst = std::max(pixelWorst, std::abs(bgra[i * 4 + c] - back[i * 4 + c]));
            worst = std::max(worst, pixelWorst);
            ++byError[static_cast<std::size_t>(std::min(pixelWorst, 3))];
        }
    }
    std::printf("YC48 round trip: largest error %d; colours off by 0: %ld, 1: %ld, 2: %ld, 3+: %ld\n", worst,
                byError[0], byError[1], byError[2], byError[3]);
    EXPECT_LE(worst, kRoundTripBound);
}

}  // namespace
