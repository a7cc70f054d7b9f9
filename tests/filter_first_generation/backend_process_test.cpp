// Processing through first-generation filters: the YC48 the filter sees and
// gives back, swapped buffers and changed sizes, neighbouring source frames,
// multi-threaded filters and 16-bit audio.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "filter_first_generation/test_filters.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/yc48_to_bgra.hpp"
#include "platform/processor_affinity.hpp"
#include "support/test_processors.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
// (gtest brings in the compiler's own `abi`.)
namespace fabi = kestrom::aviutl::plugins::abi;

// What the library's conversions make of a BGRA frame, and back.
std::vector<std::int16_t> ToYc48(std::span<const std::uint8_t> bgra, std::int32_t w, std::int32_t h) {
    // Three 16-bit values a pixel. The width is widened before multiplying, so the product is
    // computed as size_t.
    std::vector<std::int16_t> yc(static_cast<std::size_t>(w) * h * 3);
    // The kernels take bytes: each value counts two, and a row without padding is w * 6 bytes,
    // which is 114 for a width of 19. A failed conversion is reported with EXPECT, since the
    // ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(kernels::BgraToYc48(bgra, {reinterpret_cast<std::uint8_t*>(yc.data()), yc.size() * 2}, w, h,
                                    static_cast<std::int64_t>(w) * 6));
    return yc;
}

// The way back, from the same unpadded rows to four bytes a pixel.
std::vector<std::uint8_t> ToBgra(const std::vector<std::int16_t>& yc, std::int32_t w, std::int32_t h) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(w) * h * 4);
    EXPECT_TRUE(kernels::Yc48ToBgra({reinterpret_cast<const std::uint8_t*>(yc.data()), yc.size() * 2}, bgra, w, h,
                                    static_cast<std::int64_t>(w) * 6));
    return bgra;
}

TEST(FirstGenerationFilterProcess, AddsTheTrackValueToYExactly) {
    LoadedTestFilter f(kAddYFilter);
    f->SetValue(0, 100.0);
    // Mostly odd sizes, from a single pixel upwards, where a mistake in the row length would shift
    // the picture.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {7, 3}, {33, 17}}) {
        const auto in = PatternYc48(w, h);
        const FilterImageYc48 out = f->ProcessImageYc48(in, w, h, {});
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        auto expected = in;
        // Y is the first of the three values of a pixel, so a step of 3 touches Y and leaves both
        // colour values as they were.
        for (std::size_t i = 0; i < expected.size(); i += 3) expected[i] = static_cast<std::int16_t>(expected[i] + 100);
        EXPECT_EQ(out.yc48, expected) << w << "x" << h;
    }
}

TEST(FirstGenerationFilterProcess, BgraCrossesThroughTheEditorsFormulas) {
    LoadedTestFilter f(kAddYFilter);
    f->SetValue(0, -300.0);
    const int w = 19, h = 5;
    const auto in = PatternBgra(w, h);
    const FilterImage out = f->ProcessImage(in, w, h, {});
    // The expected picture takes the same three steps apart from the filter: to YC48, Y lowered by
    // 300, back to BGRA. Y is not clamped in between, so black goes into the second conversion as
    // -300.
    auto yc = ToYc48(in, w, h);
    for (std::size_t i = 0; i < yc.size(); i += 3) yc[i] = static_cast<std::int16_t>(yc[i] - 300);
    EXPECT_EQ(out.width, w);
    EXPECT_EQ(out.bgra, ToBgra(yc, w, h));
}

TEST(FirstGenerationFilterProcess, GivesTheBuffersAndNumbersTheEditorGives) {
    LoadedTestFilter f(kAddYFilter);
    FilterFrameContext context;
    context.frame = 4;
    context.frameCount = 10;
    f->ProcessImage(PatternBgra(40, 30), 40, 30, context);
    const TestFilterControl& c = FilterControl();
    EXPECT_EQ(c.procCalls, 1);
    EXPECT_TRUE(c.alignedBuffers);
    // The buffers are made for a largest size and not for this picture. Rows therefore lie
    // lastMaxW * 6 bytes apart, although a row of 40 pixels fills only 240 of them.
    EXPECT_GE(c.lastMaxW, 40);
    EXPECT_GE(c.lastMaxH, 30);
    EXPECT_EQ(c.lastLineSize, c.lastMaxW * 6);
    EXPECT_EQ(c.lastFrame, 4);
    EXPECT_EQ(c.lastFrameN, 10);
}

TEST(FirstGenerationFilterProcess, InactiveFiltersAndTheOtherMediumPassThrough) {
    const auto bgra = PatternBgra(6, 4);
    const std::vector<float> sound = {0.5f, -0.25f, 0.125f, 1.0f};
    {
        LoadedTestFilter f(kAddYFilter);
        // Large enough to change the picture if the filter ran after all.
        f->SetValue(0, 500.0);
        f->SetActive(false);
        // The bytes must be identical and the filter's function must not have been called.
        EXPECT_EQ(f->ProcessImage(bgra, 6, 4, {}).bgra, bgra);
        EXPECT_EQ(FilterControl().procCalls, 0);
        EXPECT_EQ(f->ProcessAudio(sound, 2, 0, {}), sound);  // a video filter
    }
    LoadedTestFilter audio(kAudioFilter);
    // The reverse case: an audio filter given a picture hands it back unchanged.
    EXPECT_EQ(audio->ProcessImage(bgra, 6, 4, {}).bgra, bgra);
}

TEST(FirstGenerationFilterProcess, TakesTheSwappedBuffer) {
    LoadedTestFilter f(kSwapFilter);
    const int w = 9, h = 4;
    const auto in = PatternYc48(w, h);
    for (int round = 0; round < 3; ++round) {  // the swap goes back and forth
        // Every round gets the same input, so the result must be the same whichever of the two
        // buffers the filter left as the current one.
        const FilterImageYc48 out = f->ProcessImageYc48(in, w, h, {});
        auto expected = in;
        // Starts at 1, the first colour value of each pixel. The filter negates it in the other
        // buffer, so reading the old buffer would show the sign unchanged.
        for (std::size_t i = 1; i < expected.size(); i += 3) expected[i] = static_cast<std::int16_t>(-expected[i]);
        EXPECT_EQ(out.yc48, expected) << round;
    }
}

TEST(FirstGenerationFilterProcess, TakesTheSizeTheFilterLeaves) {
    LoadedTestFilter f(kHalfWidthFilter);
    const int w = 10, h = 3;
    const auto in = PatternYc48(w, h);
    const FilterImageYc48 out = f->ProcessImageYc48(in, w, h, {});
    ASSERT_EQ(out.width, 5);
    ASSERT_EQ(out.height, 3);
    for (int y = 0; y < h; ++y) {
        // The left half of each row is kept. An output row holds 5 * 3 = 15 values and an input
        // row 10 * 3 = 30, so row 2 starts at 30 in the output and at 60 in the input.
        EXPECT_TRUE(std::equal(out.yc48.begin() + y * 15, out.yc48.begin() + y * 15 + 15, in.begin() + y * 30)) << y;
    }
    const FilterImage bgra = f->ProcessImage(PatternBgra(w, h), w, h, {});
    EXPECT_EQ(bgra.width, 5);
    EXPECT_EQ(bgra.bgra.size(), 5u * 3 * 4);
}

// Frames of one grey each, lighter with the frame number.
class GreyFrames : public IFilterSource {
public:
    GreyFrames(std::int32_t count, std::int32_t w, std::int32_t h) : _count(count), _w(w), _h(h) {}
    std::int32_t FrameCount() const override { return _count; }
    std::int32_t FrameWidth() const override { return _w; }
    std::int32_t FrameHeight() const override { return _h; }
    // The span points into _frame, which the next valid request overwrites, so a caller has to use
    // or copy it before asking again. Requests are noted before the range check, which lets the
    // test see those out of range too; they get an empty span.
    std::span<const std::uint8_t> SourceFrame(std::int32_t frame) override {
        requested.push_back(frame);
        if (frame < 0 || frame >= _count) return {};
        _frame = Frame(frame);
        return _frame;
    }
    std::vector<std::uint8_t> Frame(std::int32_t frame) const {
        // All four bytes of a pixel get the same value: 20 for frame 0, 100 for frame 2, 180 for
        // frame 4. The formula stays within a byte up to frame 5.
        std::vector<std::uint8_t> bgra(static_cast<std::size_t>(_w) * _h * 4,
                                       static_cast<std::uint8_t>(20 + frame * 40));
        return bgra;
    }
    std::vector<std::int32_t> requested;

private:
    std::int32_t _count, _w, _h;
    std::vector<std::uint8_t> _frame;
};

TEST(FirstGenerationFilterProcess, HandsADeinterlacerTheNeighbouringSourceFrames) {
    LoadedTestFilter f(kNeighbourFilter);
    const int w = 8, h = 4;
    GreyFrames source(5, w, h);
    struct Case {
        std::int32_t frame, previous, next;  // the ends repeat the first and last frames
    };
    // At frame 0 the previous frame is frame 0 itself, and at frame 4, the last of five, the next
    // is frame 4.
    for (const Case c : {Case{2, 1, 3}, Case{0, 0, 1}, Case{4, 3, 4}, Case{3, 2, 4}}) {
        FilterFrameContext context;
        context.frame = c.frame;
        context.source = &source;
        // Taken from Frame and not SourceFrame, so the test's own reads do not appear among the
        // requests checked at the end.
        const auto own = source.Frame(c.frame);
        const FilterImageYc48 out = f->ProcessImageYc48(ToYc48(own, w, h), w, h, context);
        const auto previous = ToYc48(source.Frame(c.previous), w, h);
        const auto next = ToYc48(source.Frame(c.next), w, h);
        auto expected = ToYc48(own, w, h);
        // The filter writes the previous frame's first pixel into pixel 0 and the next frame's
        // into pixel 1, three values each; the rest stays the current frame.
        std::copy_n(previous.begin(), 3, expected.begin());
        std::copy_n(next.begin(), 3, expected.begin() + 3);
        EXPECT_EQ(out.yc48, expected) << c.frame;
    }
    // The ends must be held inside the clip before the source is asked, and not left to its empty
    // answer.
    for (const std::int32_t n : source.requested) {
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 5);
    }
}

TEST(FirstGenerationFilterProcess, RunsAMultiThreadedFilterOnEveryUsableProcessor) {
    SCOPED_TRACE(kProcessorsLimited ? "on the processors the environment allows" : "on every processor");
    LoadedTestFilter f(kThreadsFilter);
    // One row cannot be shared among several threads, so some get an empty band; 333 rows do not
    // divide evenly between two.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{16, 1}, {16, 64}, {50, 333}}) {
        const auto in = PatternYc48(w, h);
        const FilterImageYc48 out = f->ProcessImageYc48(in, w, h, {});
        auto expected = in;
        // Adding 1 shows how often a row was handled: a row left out stays as it was, and one in
        // two bands rises by 2.
        for (std::size_t i = 0; i < expected.size(); i += 3) expected[i] = static_cast<std::int16_t>(expected[i] + 1);
        EXPECT_EQ(out.yc48, expected) << "every band once, " << w << "x" << h;
        const TestFilterControl& c = FilterControl();
        // One thread a usable processor (two under KESTROM_TEST_PROCESSORS=2).
        EXPECT_EQ(c.threadNum, platform::UsableProcessorCount());
        // Runs through all possible thread numbers, so an extra thread is noticed as well as a
        // missing one. The filter is reused for three sizes, and the counts must be those of the
        // latest call alone.
        for (int id = 0; id < kMaxThreads; ++id) EXPECT_EQ(c.callsPerThread[id], id < c.threadNum ? 1 : 0) << id;
    }
}

TEST(FirstGenerationFilterProcess, AudioCrossesAs16BitSamples) {
    LoadedTestFilter f(kAudioFilter);
    // Values a 16-bit sample holds exactly come back exactly.
    std::vector<float> in;
    // Dividing by 32768, a power of two, is exact in float for these numbers, so the comparison
    // below needs no tolerance.
    for (const int v : {0, 2, -2, 1000, -1000, 32766, -32768, 7, -7}) in.push_back(static_cast<float>(v) / 32768.0f);
    in.push_back(2.0f);  // beyond full scale: clipped to 32767 first
    const std::vector<float> out = f->ProcessAudio(in, 2, 0, {});
    ASSERT_EQ(out.size(), in.size());
    // The filter halves each sample as an integer, rounding toward zero: 7 becomes 3 and -7
    // becomes -3. The last sample is clipped to 32767 and then halved to 16383.
    const int expected[] = {0, 1, -1, 500, -500, 16383, -16384, 3, -3, 16383};
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], static_cast<float>(expected[i]) / 32768.0f) << i;
}

}  // namespace
