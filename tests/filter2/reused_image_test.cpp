// The form of ProcessImage that fills the caller's image: the same bytes and
// sizes as the returning form, frame after frame into one image whose
// buffer is larger, smaller or the frame itself, in process and hosted.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins.hpp"
#include "support/beside_exe.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::BesideExe;
using kestrom::aviutl::plugins::testing::TestHosting;

std::vector<std::uint8_t> Pattern(std::int32_t width, std::int32_t height, int seed) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(4 * width * height));
    for (std::size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<std::uint8_t>(i * 37 + seed);
    return bgra;
}

// One frame of a sequence: its size and the resizer's factor (ignored by
// the other filters).
struct Step {
    std::int32_t width, height;
    double factor;
};

TEST(SecondGenerationFilterReusedImage, GivesTheBytesOfTheReturningFormFrameAfterFrame) {
    // Sizes that grow, shrink and grow again, so the image's buffer is by
    // turns too small, larger than needed and just right.
    const std::vector<Step> steps = {{3, 2, 1}, {3, 2, 3}, {5, 3, 1}, {2, 2, 2}, {6, 4, 1}, {6, 4, 1}, {1, 1, 3}};
    for (const wchar_t* name : {L"test_filter2_video.auf2", L"test_filter2_copy.auf2", L"test_filter2_resize.auf2",
                                L"test_filter2_audio.auf2"}) {
        SCOPED_TRACE(ToUtf8(name));
        FilterPlugin plugin(BesideExe(name), 0, TestHosting());
        const bool resizes = std::wstring(name) == L"test_filter2_resize.auf2";
        FilterImage reused;
        int seed = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(::testing::Message() << step.width << "x" << step.height << " x" << step.factor);
            if (resizes) plugin.Value(L"倍率", step.factor);
            const std::vector<std::uint8_t> in = Pattern(step.width, step.height, ++seed);
            const FilterImage returned = plugin.ProcessImage(in, step.width, step.height);
            plugin.ProcessImage(in, step.width, step.height, {}, reused);
            EXPECT_EQ(reused.width, returned.width);
            EXPECT_EQ(reused.height, returned.height);
            EXPECT_EQ(reused.bgra, returned.bgra);
            if (resizes) {
                EXPECT_EQ(reused.width, static_cast<std::int32_t>(step.width * step.factor));
            }
        }
    }
}

TEST(SecondGenerationFilterReusedImage, TheFrameMayBeTheImageItself) {
    // Each output fed back in as the next frame, from the image's own buffer.
    for (const wchar_t* name : {L"test_filter2_video.auf2", L"test_filter2_resize.auf2", L"test_filter2_audio.auf2"}) {
        SCOPED_TRACE(ToUtf8(name));
        FilterPlugin plugin(BesideExe(name), 0, TestHosting());
        const bool resizes = std::wstring(name) == L"test_filter2_resize.auf2";
        if (resizes) plugin.Value(L"倍率", 2.0);
        FilterImage expected{2, 1, Pattern(2, 1, 5)};
        FilterImage image = expected;
        for (int frame = 0; frame < 3; ++frame) {
            expected = plugin.ProcessImage(expected.bgra, expected.width, expected.height);
            plugin.ProcessImage(image.bgra, image.width, image.height, {}, image);
            ASSERT_EQ(image.width, expected.width) << frame;
            ASSERT_EQ(image.height, expected.height) << frame;
            EXPECT_EQ(image.bgra, expected.bgra) << frame;
        }
    }
}

TEST(SecondGenerationFilterReusedImage, ADisposedFilterLeavesTheImageEmpty) {
    FilterPlugin plugin(BesideExe(L"test_filter2_video.auf2"), 0, TestHosting());
    FilterImage image{2, 2, Pattern(2, 2, 1)};
    plugin.Dispose();
    plugin.ProcessImage(Pattern(2, 2, 2), 2, 2, {}, image);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_TRUE(image.bgra.empty());
}

}  // namespace
