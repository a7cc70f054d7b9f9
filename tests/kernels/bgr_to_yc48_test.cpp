#include "pixels/bgr_to_yc48.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pixels/frame_layouts.hpp"

#include "kernels/kernel_isa.hpp"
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

// BGRA gives what the BGR conversion gives for the same colours (alpha
// ignored), under every instruction set, into rows wider than the image whose
// ends stay untouched; widths cross the chunks the fast path works in.
class BgraToYc48Sets : public testing::TestWithParam<KernelIsa> {};

TEST_P(BgraToYc48Sets, EqualTheBgrConversionIntoWideRows) {
    const ScopedKernelIsa isa(GetParam());
    for (const std::int32_t width : {1, 7, 255, 256, 257, 600}) {
        const std::int32_t height = 3;
        std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * 4 * height);
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(BgrStride(width)) * height);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                for (int c = 0; c < 3; ++c) {
                    const auto v = static_cast<std::uint8_t>((i * 37 + c * 101 + y * 13) & 0xFF);
                    bgra[i * 4 + c] = v;
                    bgr[static_cast<std::size_t>(y * BgrStride(width)) + x * 3 + c] = v;
                }
                bgra[i * 4 + 3] = static_cast<std::uint8_t>(i & 0xFF);
            }
        }
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(width) * 6 * height);
        ASSERT_TRUE(BgrToYc48Reference(bgr, expected, width, height));
        const std::int64_t stride = Yc48Stride(width) + 16;
        for (const auto convert : {&BgraToYc48, &BgraToYc48Reference}) {
            auto dst = Untouched(static_cast<std::size_t>(stride * height));
            ASSERT_TRUE(convert(bgra, dst, width, height, stride));
            for (std::int32_t y = 0; y < height; ++y) {
                const auto row = dst.begin() + y * stride;
                EXPECT_TRUE(std::equal(row, row + width * 6, expected.begin() + y * width * 6)) << width;
                EXPECT_TRUE(std::all_of(row + width * 6, row + stride, [](auto b) { return b == kUntouched; }));
            }
        }
    }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BgraToYc48Sets);
INSTANTIATE_TEST_SUITE_P(Sets, BgraToYc48Sets, testing::ValuesIn(FastKernelIsas()), IsaTestName);

TEST(BgraToYc48, RefusesNarrowRowsAndShortSpans) {
    std::vector<std::uint8_t> bgra(4 * 2 * 2);
    auto dst = Untouched(12 * 2);
    EXPECT_FALSE(BgraToYc48(bgra, dst, 2, 2, 11));
    EXPECT_FALSE(BgraToYc48(std::span(bgra).first(15), dst, 2, 2, 12));
    EXPECT_FALSE(BgraToYc48(bgra, std::span(dst).first(23), 2, 2, 12));
    EXPECT_EQ(dst, Untouched(24));
}

}  // namespace
