// Reading frames through the library's own conversion paths (DIB, YUY2,
// YC48), end to end through a plug-in.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/media_formats.hpp"
#include "support/test_input_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Bytes = std::vector<std::uint8_t>;

// Checks the pixels that ReadMediaFileImage hands out for the source formats a plug-in can
// deliver. A typical test fills frames with raw source bytes, Open declares them to the test
// plug-in and opens a file, and the read gives 4 bytes per pixel in the order blue, green, red,
// alpha, top row first. Header, format block and codec handler are set before the open, as they
// decide how the bytes are converted. Other tests cover reads that give null and the buffer shared
// by successive reads.
class FrameRead : public ::testing::Test {
protected:
    // Opens a file of the given format whose frames are `frames`.
    std::unique_ptr<InputPlugin> Open(const BITMAPINFOHEADER& header, const Bytes& extra, std::int32_t frameBytes,
                                      std::uint32_t codecHandler = 0) {
        DeclareVideo(dll.Control(), header, extra, frames, frameBytes);
        dll.Control().codecHandler = codecHandler;
        auto plugin = std::make_unique<InputPlugin>(dll.Path().c_str(), TestHosting());
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function that returns one.
        EXPECT_TRUE(plugin->OpenMediaFile(L"frames.tst"));
        // Drops the calls made by loading and opening, so a test's log holds just what its reads
        // caused.
        dll.ClearLog();
        return plugin;
    }

    Bytes frames;
    TestInputDll dll;
};

TEST_F(FrameRead, Bgr24BottomUpWidthOneIsFlippedWithOpaqueAlpha) {
    // Rows of 4 bytes: 3 pixel bytes and one filler; bottom row first.
    frames = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};
    auto plugin = Open(MakeBitmapHeader(1, 2, 24, BI_RGB), {}, 8);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_THAT(*frame, ElementsAre(4, 5, 6, 255, 1, 2, 3, 255));
}

TEST_F(FrameRead, NegativeFrameCallsNothingAndFramesBeyondTheCountGoToThePlugin) {
    frames = Bytes(8, 0);
    auto plugin = Open(MakeBitmapHeader(1, 2, 24, BI_RGB), {}, 8);
    EXPECT_EQ(plugin->ReadMediaFileImage(-1), nullptr);
    EXPECT_NE(plugin->ReadMediaFileImage(1000), nullptr);
    // The read of frame -1 left no entry, so it was refused before reaching the plug-in.
    EXPECT_THAT(dll.Log(), ElementsAre("video 1000"));
}

TEST_F(FrameRead, RefusedFrameKeepsThePreviousOne) {
    frames = {1, 2, 3, 0, 9, 9, 9, 0};
    auto plugin = Open(MakeBitmapHeader(1, 1, 24, BI_RGB), {}, 4);
    dll.Control().frameCountStored = 2;
    auto first = plugin->ReadMediaFileImage(0);
    ASSERT_NE(first, nullptr);
    // Zero and negative results both count as a refusal; the converted buffer must stay as it was.
    dll.Control().readVideoResult = 0;
    EXPECT_EQ(plugin->ReadMediaFileImage(1), nullptr);
    dll.Control().readVideoResult = -5;
    EXPECT_EQ(plugin->ReadMediaFileImage(1), nullptr);
    EXPECT_THAT(*first, ElementsAre(1, 2, 3, 255));
    dll.Control().readVideoResult = 1;
    auto second = plugin->ReadMediaFileImage(1);
    // The same buffer, overwritten in place.
    EXPECT_EQ(second, first);
    EXPECT_THAT(*first, ElementsAre(9, 9, 9, 255));
}

TEST_F(FrameRead, AudioOnlyFileHasNoFrames) {
    Bytes samples(400);
    DeclareAudio(dll.Control(), MakePcmFormat(48000, 2, 16), samples);
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"a.tst"));
    EXPECT_EQ(plugin.ReadMediaFileImage(0), nullptr);
}

TEST_F(FrameRead, FrameSizeIsWidthTimesHeightTimesFour) {
    frames = Bytes(640 * 3 * 480, 0);
    auto plugin = Open(MakeBitmapHeader(640, 480, 24, BI_RGB), {}, 640 * 3 * 480);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), 1228800u);
}

TEST_F(FrameRead, BitfieldsWithoutHandlerTakeTheDibPath) {
    // RGB565 red, green and blue, top-down.
    frames = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0};
    auto header = MakeBitmapHeader(3, -1, 16, BI_BITFIELDS);
    // Three little-endian 32-bit masks: 0xF800, 0x07E0 and 0x001F. The row's 6 pixel bytes are
    // padded to 8.
    auto plugin = Open(header, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, 8);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_THAT(*frame, ElementsAre(0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255));
}

TEST_F(FrameRead, UnconvertibleDibGivesNullForEveryFrame) {
    // 8 bits per pixel with only 16 palette entries in the format block.
    frames = Bytes(4, 1);
    auto header = MakeBitmapHeader(1, 1, 8, BI_RGB);
    header.biClrUsed = 16;
    // 64 bytes hold 16 entries of 4. Opening still succeeds; the failure shows when a frame is
    // read, even though pixel index 1 lies inside the short palette.
    auto plugin = Open(header, Bytes(64, 0x80), 4);
    EXPECT_EQ(plugin->ReadMediaFileImage(0), nullptr);
    EXPECT_EQ(plugin->ReadMediaFileImage(1), nullptr);
}

TEST_F(FrameRead, FullPaletteShowsTheEntryOpaque) {
    frames = {2, 0, 0, 0};
    Bytes palette(1024, 0);
    // Entry 2 starts at byte 2 * 4 = 8. Its fourth byte is 0, yet the pixel must come out with
    // alpha 255.
    palette[8] = 10, palette[9] = 20, palette[10] = 30, palette[11] = 0;  // entry 2
    auto plugin = Open(MakeBitmapHeader(1, 1, 8, BI_RGB), palette, 4);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_THAT(*frame, ElementsAre(10, 20, 30, 255));
}

TEST_F(FrameRead, Yuy2ByCompressionFollowsYuy2Scale) {
    // One pair: Y0 235, U 128, Y1 16, V 128.
    frames = {235, 128, 16, 128};
    // The codec handler stays 0 here, so the compression field alone selects the conversion.
    auto plugin = Open(MakeBitmapHeader(2, 1, 16, 0x32595559), {}, 4);
    plugin->Yuy2Scale(Yuy2ScaleType::Compressed);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_THAT(*frame, ElementsAre(255, 255, 255, 255, 0, 0, 0, 255));
    // Out-of-range values convert as full range.
    plugin->Yuy2Scale(static_cast<Yuy2ScaleType>(2));
    frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_THAT(*frame, ElementsAre(236, 234, 236, 255, 17, 15, 17, 255));
}

TEST_F(FrameRead, Yc48HandlerWinsWhateverTheCompressionSays) {
    // (4096, 0, 0) then (2048, 0, 0), as little-endian 16-bit values.
    frames = {0x00, 0x10, 0, 0, 0, 0, 0x00, 0x08, 0, 0, 0, 0};
    auto plugin = Open(MakeBitmapHeader(2, 1, 48, BI_RGB), {}, 12, 0x38344359);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    // 4096 is full brightness and gives 255; 2048 is half of it, 127.5, and gives 128.
    EXPECT_THAT(*frame, ElementsAre(255, 255, 255, 255, 128, 128, 128, 255));
}

}  // namespace
