// Frame hand-over formats as the plug-in receives them through a job:
// bottom-up BGR, YUY2 in both ranges with the three chroma choices, YC48;
// strides, odd widths, buffer reuse and the job's fixed YUY2 settings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pixels/frame_layouts.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"
#include "output_test_support.hpp"
#include "support/test_hosting.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Four-character code as the request carries it: the bytes 59 55 59 32 read as a little-endian
// integer spell YUY2. kYc48 is built the same way.
constexpr std::int32_t kYuy2 = 0x32595559;
constexpr std::int32_t kYc48 = 0x38344359;

struct Bgr {
    // Blue first, the byte order of a pixel in a 24-bit BGR frame, so RowFrame can write the
    // members in this order.
    std::uint8_t b, g, r;
};
constexpr Bgr kWhite{255, 255, 255}, kBlack{0, 0, 0}, kBlue{255, 0, 0}, kRed{0, 0, 255}, kGrey16{16, 16, 16};

// One row of pixels as a hand-over frame, padding filled with 0xCC.
std::vector<std::uint8_t> RowFrame(std::initializer_list<Bgr> pixels) {
    // The stride is the pixel bytes rounded up to a multiple of 4: 6 pixels take 18 bytes and get
    // a 20-byte row, whose last 2 bytes keep the 0xCC. With a single row, top-down and bottom-up
    // are the same.
    std::vector<std::uint8_t> bytes(BgrStride(static_cast<std::int32_t>(pixels.size())), 0xCC);
    std::size_t i = 0;
    for (const Bgr& p : pixels) {
        bytes[i++] = p.b;
        bytes[i++] = p.g;
        bytes[i++] = p.r;
    }
    return bytes;
}

std::vector<std::int16_t> AsInt16(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> values(bytes.size() / 2);
    // Copying avoids reading a byte buffer through an int16 pointer; an odd last byte would be
    // dropped by the division above.
    std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

class OutputPacking : public ::testing::Test {
protected:
    void SetUp() override { plugin = std::make_unique<OutputPlugin>(dll.Path().c_str(), TestHosting()); }

    // Runs a job over one fixed frame and returns the frame entries.
    std::vector<TestOutputLogEntry> Run(const std::vector<std::uint8_t>& frame, std::int32_t width,
                                        std::int32_t height, std::initializer_list<TestOutputStep> script) {
        info.width = width;
        info.height = height;
        // The frame is captured by value because the callback stays in info after Run has
        // returned. Every frame number gets the same picture, so differences between entries come
        // from the format or the settings.
        info.frames = [frame](std::int32_t) { return frame; };
        dll.Script(script);
        // Clears what an earlier job logged, so a test that calls Run more than once gets the
        // entries of its latest job alone.
        dll.ClearLog();
        // EXPECT, not ASSERT: a fatal assertion needs a function returning void, and this one
        // returns the entries.
        EXPECT_TRUE(plugin->Execute(&info));
        std::vector<TestOutputLogEntry> frames;
        for (const auto& e : dll.Log()) {
            // Keeps log order, so entry i belongs to the i-th frame request of the script; other
            // calls would shift the indices.
            if (e.call == kCallGetVideo || e.call == kCallGetVideoEx) frames.push_back(e);
        }
        return frames;
    }

    // Declared before plugin, so it is destroyed after it and the DLL outlives the plug-in object
    // that was opened from its path.
    TestOutputDll dll;
    std::unique_ptr<OutputPlugin> plugin;
    FakeOutputInfo info;
};

// Bytes per row in each format. For width 41, BGR pads 123 to 124, YUY2 takes 21 pairs of 4 bytes,
// which is 84, and YC48 takes 41 times 6, which is 246.
struct StrideCase {
    std::int32_t width, bgr, yuy2, yc48;
};

class OutputPackingStrides : public OutputPacking, public ::testing::WithParamInterface<StrideCase> {};

TEST_P(OutputPackingStrides, FramesAreLaidOutWithTheirFormatsStrides) {
    const StrideCase& c = GetParam();
    const std::int32_t h = 3;
    // Checked first and fatally, since the row arithmetic below would cut the source at wrong
    // places with another stride.
    ASSERT_EQ(BgrStride(c.width), c.bgr);
    const std::vector<std::uint8_t> src = PatternFrame(c.width, h, 0, 5);
    const auto frames = Run(src, c.width, h, {{kOpGetVideo, 0}, {kOpGetVideoEx, 0, kYuy2}, {kOpGetVideoEx, 0, kYc48}});
    ASSERT_EQ(frames.size(), 3u);

    std::vector<std::uint8_t> bgr;
    // Builds the expected BGR frame by taking whole rows, padding included, from the last to the
    // first.
    for (int r = h - 1; r >= 0; --r) bgr.insert(bgr.end(), src.begin() + r * c.bgr, src.begin() + (r + 1) * c.bgr);
    std::vector<std::uint8_t> yuy2(static_cast<std::size_t>(c.yuy2) * h);
    std::vector<std::uint8_t> yc48(static_cast<std::size_t>(c.yc48) * h);
    // Full and Left are what a job uses when no YUY2 setting has been made, as here.
    ASSERT_TRUE(kernels::BgrToYuy2Reference(src, yuy2, c.width, h, kernels::Yuy2Range::Full, kernels::Yuy2Chroma::Left));
    ASSERT_TRUE(kernels::BgrToYc48Reference(src, yc48, c.width, h));
    EXPECT_EQ(dll.Data(frames[0]), bgr);
    EXPECT_EQ(dll.Data(frames[1]), yuy2);
    EXPECT_EQ(dll.Data(frames[2]), yc48);
}

INSTANTIATE_TEST_SUITE_P(Widths, OutputPackingStrides,
                         ::testing::Values(StrideCase{1, 4, 4, 6}, StrideCase{3, 12, 8, 18}, StrideCase{4, 12, 8, 24},
                                           StrideCase{41, 124, 84, 246}),
                         [](const auto& info) { return "Width" + std::to_string(info.param.width); });

TEST_F(OutputPacking, BgrTurnsTheFirstRowIntoTheLastWithItsPadding) {
    std::vector<std::uint8_t> src(24);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i + 1);
    const auto frames = Run(src, 3, 2, {{kOpGetVideo, 0}});
    // Each 12-byte row holds 9 pixel bytes and 3 padding bytes; 22 to 24 and 10 to 12 are padding
    // and move with their rows.
    EXPECT_THAT(dll.Data(frames.at(0)), ElementsAre(13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,  //
                                                    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
}

TEST_F(OutputPacking, BgrFrameSizePastTheRowsIsZeros) {
    // A YC48 frame first fills the buffer further than the BGR rows reach.
    info.frameSize = 24 + 12;
    const auto frames = Run(PatternFrame(3, 2, 1), 3, 2, {{kOpGetVideoEx, 0, kYc48}, {kOpGetVideo, 0}});
    ASSERT_EQ(frames.size(), 2u);
    const std::vector<std::uint8_t> bgr = dll.Data(frames.at(1));
    ASSERT_EQ(bgr.size(), 36u);
    EXPECT_THAT(std::vector<std::uint8_t>(bgr.begin() + 24, bgr.end()), ::testing::Each(0));
    // Guards against passing with a frame that is zero throughout.
    EXPECT_NE(std::vector<std::uint8_t>(bgr.begin(), bgr.begin() + 24), std::vector<std::uint8_t>(24, 0));
}

TEST_F(OutputPacking, OtherFourccsThanYuy2AndYc48GiveBgr) {
    const auto frames = Run(PatternFrame(5, 2, 0), 5, 2,
                            {{kOpGetVideo, 0}, {kOpGetVideoEx, 0, 0}, {kOpGetVideoEx, 0, 0x20424752},
                             {kOpGetVideoEx, 0, -1}});
    ASSERT_EQ(frames.size(), 4u);
    // Entry 0 came through the plain call without a format and is the reference for the others.
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(dll.Data(frames[i]), dll.Data(frames[0])) << i;
}

struct Yuy2Case {
    const char* name;
    // Plain integers rather than the enumerations, so that a case can hold values neither of them
    // defines.
    std::int32_t scale, uv;
    std::vector<std::uint8_t> expected;  // pairs: white, black, (blue, red)
};

class OutputPackingYuy2 : public OutputPacking, public ::testing::WithParamInterface<Yuy2Case> {};

TEST_P(OutputPackingYuy2, GivesTheValuesOfItsRangeAndChroma) {
    const Yuy2Case& c = GetParam();
    // Both settings must be made before Run, because a job keeps those it started with.
    plugin->Yuy2Scale(static_cast<Yuy2ScaleType>(c.scale));
    plugin->Yuy2UV(static_cast<Yuy2UVType>(c.uv));
    const auto frames =
        Run(RowFrame({kWhite, kWhite, kBlack, kBlack, kBlue, kRed}), 6, 1, {{kOpGetVideoEx, 0, kYuy2}});
    EXPECT_EQ(dll.Data(frames.at(0)), c.expected);
}

// Bytes run Y1, U, Y2, V for each pair. White and black have neutral chroma, 128, so the choice of
// pixel shows only in the blue and red pair: U is 255 from blue, 84 from red and 170 as their
// rounded mean, while both Y values stay at 29 and 76.
INSTANTIATE_TEST_SUITE_P(
    Settings, OutputPackingYuy2,
    ::testing::Values(
        Yuy2Case{"FullLeft", 0, 0, {255, 128, 255, 128, 0, 128, 0, 128, 29, 255, 76, 107}},
        Yuy2Case{"FullRight", 0, 1, {255, 128, 255, 128, 0, 128, 0, 128, 29, 84, 76, 255}},
        Yuy2Case{"FullAverage", 0, 2, {255, 128, 255, 128, 0, 128, 0, 128, 29, 170, 76, 181}},
        Yuy2Case{"CompressedLeft", 1, 0, {235, 128, 235, 128, 16, 128, 16, 128, 41, 240, 82, 110}},
        Yuy2Case{"CompressedRight", 1, 1, {235, 128, 235, 128, 16, 128, 16, 128, 41, 90, 82, 240}},
        Yuy2Case{"CompressedAverage", 1, 2, {235, 128, 235, 128, 16, 128, 16, 128, 41, 165, 82, 175}},
        // Values outside the enumerations act as Full and LeftOrigin.
        Yuy2Case{"OutOfRangeHigh", 7, 9, {255, 128, 255, 128, 0, 128, 0, 128, 29, 255, 76, 107}},
        Yuy2Case{"OutOfRangeNegative", -1, -3, {255, 128, 255, 128, 0, 128, 0, 128, 29, 255, 76, 107}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputPacking, OddWidthRepeatsTheLastPixelForEveryChromaChoice) {
    const std::vector<std::uint8_t> src = RowFrame({{10, 20, 30}, {200, 100, 50}, {90, 180, 45}});
    std::vector<std::vector<std::uint8_t>> lastPairs;
    for (const Yuy2UVType uv : {Yuy2UVType::LeftOrigin, Yuy2UVType::RightOrigin, Yuy2UVType::Average}) {
        plugin->Yuy2UV(uv);
        const auto data = dll.Data(Run(src, 3, 1, {{kOpGetVideoEx, 0, kYuy2}}).at(0));
        ASSERT_EQ(data.size(), 8u);
        // Skips the first pair, whose two pixels differ and whose chroma may therefore depend on
        // the choice. In the last pair the third pixel stands in for the missing fourth, so left,
        // right and average must agree.
        lastPairs.emplace_back(data.begin() + 4, data.end());
    }
    EXPECT_EQ(lastPairs[0][0], lastPairs[0][2]);  // Y2 = Y1
    EXPECT_EQ(lastPairs[1], lastPairs[0]);
    EXPECT_EQ(lastPairs[2], lastPairs[0]);
}

TEST_F(OutputPacking, Yc48GivesTheValuesOfItsFormulas) {
    const auto frames = Run(RowFrame({kWhite, kBlack, kBlue, kRed, kGrey16}), 5, 1, {{kOpGetVideoEx, 0, kYc48}});
    // Three values per pixel: Y, Cb, Cr. Y scales 0 to 255 up to 4096, so grey 16 gives 16 * 4096
    // / 255, about 257. Its chroma is -1 and not 0, a rounding result that a rewritten conversion
    // has to reproduce.
    EXPECT_THAT(AsInt16(dll.Data(frames.at(0))),
                ElementsAre(4096, 0, 0, 0, 0, 0, 467, 2048, -333, 1225, -691, 2048, 257, -1, -1));
}

TEST_F(OutputPacking, FrameBufferGrowsForABiggerFormatAndIsKeptForSmallerOnes) {
    const std::vector<std::uint8_t> src = PatternFrame(4, 2, 0, 3);
    const auto frames = Run(src, 4, 2,
                            {{kOpGetVideoEx, 0, kYuy2}, {kOpGetVideoEx, 0, kYuy2}, {kOpGetVideoEx, 0, kYc48},
                             {kOpGetVideoEx, 0, kYuy2}, {kOpGetVideo, 0}});
    ASSERT_EQ(frames.size(), 5u);
    // Equal sizes reuse the block; YC48 (48 bytes) needs more than YUY2
    // (16) and still arrives whole; smaller requests keep the larger block.
    EXPECT_EQ(frames[1].pointer, frames[0].pointer);
    // The pointers of frames 2 and 0 are not compared, since an allocator may place the larger
    // block at the old address.
    EXPECT_EQ(frames[3].pointer, frames[2].pointer);
    EXPECT_EQ(frames[4].pointer, frames[2].pointer);
    std::vector<std::uint8_t> yc48(48);
    ASSERT_TRUE(kernels::BgrToYc48Reference(src, yc48, 4, 2));
    EXPECT_EQ(dll.Data(frames[2]), yc48);
    // The same picture as YUY2 must come out unchanged although the block is now larger and held
    // YC48 data just before.
    EXPECT_EQ(dll.Data(frames[3]), dll.Data(frames[0]));
}

TEST_F(OutputPacking, ZeroHeightConvertsNothingAndStillHandsOverABuffer) {
    const auto frames =
        Run({}, 4, 0, {{kOpGetVideo, 0}, {kOpGetVideoEx, 0, kYuy2}, {kOpGetVideoEx, 0, kYc48}});
    ASSERT_EQ(frames.size(), 3u);
    // The source is empty and no row is converted, yet each request must get a usable address
    // instead of null.
    for (const auto& frame : frames) EXPECT_NE(frame.pointer, nullptr);
}

TEST_F(OutputPacking, Yuy2SettingsChangedDuringAJobCountFromTheNextJob) {
    // Changes the settings while the caller is being asked for an image, when the job is already
    // under way.
    info.hook = [this](const std::string& name) {
        if (name == "GetOutputImage") {
            plugin->Yuy2Scale(Yuy2ScaleType::Compressed);
            plugin->Yuy2UV(Yuy2UVType::RightOrigin);
        }
    };
    const std::vector<std::uint8_t> src = RowFrame({kBlue, kRed});
    const auto during = Run(src, 2, 1, {{kOpGetVideoEx, 0, kYuy2}, {kOpGetVideoEx, 1, kYuy2}});
    EXPECT_THAT(dll.Data(during.at(0)), ElementsAre(29, 255, 76, 107));
    // The second frame is requested after the change has been made and still comes out as Full
    // with the left pixel's chroma.
    EXPECT_THAT(dll.Data(during.at(1)), ElementsAre(29, 255, 76, 107));
    const auto next = Run(src, 2, 1, {{kOpGetVideoEx, 0, kYuy2}});
    // Compressed with the right pixel's chroma: U 90 and V 240 are red's. The hook is still
    // installed here but only sets the same values again.
    EXPECT_THAT(dll.Data(next.at(0)), ElementsAre(41, 90, 82, 240));
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
