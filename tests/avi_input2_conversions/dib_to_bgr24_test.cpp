// Uncompressed DIB frames the second-generation plug-in turns into 24-bit
// RGB itself: palettes of 1, 4 and 8 bits, 16-bit BI_RGB and BI_BITFIELDS
// of 16 and 32 bits, the rows' padding on both sides, and the formats it
// refuses.

#include "dib_to_bgr24.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "riff.hpp"

namespace {

using kestrom::examples::avi::DibToBgr24;
using kestrom::examples::avi::LoadU16;
using kestrom::examples::avi::LoadU32;
using kestrom::examples::avi::StoreU16;
using kestrom::examples::avi::StoreU32;
using Bytes = std::vector<std::uint8_t>;

// A BITMAPINFOHEADER followed by `extra` (palette or masks).
Bytes Header(int width, int height, int bits, std::uint32_t compression, const Bytes& extra = {},
             std::uint32_t clrUsed = 0) {
    // Sized once: GCC 12 warns falsely about vector::insert into a fresh 40-byte vector.
    Bytes h(40 + extra.size(), 0);
    // The palette or the masks start at byte 40, directly behind the header.
    std::copy(extra.begin(), extra.end(), h.begin() + 40);
    StoreU32(h, 0, 40);
    StoreU32(h, 4, static_cast<std::uint32_t>(width));
    // A negative height keeps its two's complement bits: -3 is stored as 0xFFFFFFFD and reads back
    // as -3 through a signed cast.
    StoreU32(h, 8, static_cast<std::uint32_t>(height));
    StoreU16(h, 12, 1);
    StoreU16(h, 14, static_cast<std::uint16_t>(bits));
    // 0 is BI_RGB, 1 is BI_RLE8 and 3 is BI_BITFIELDS. biSizeImage at offset 20 stays 0, so the
    // frame sizes have to come from width, height and depth.
    StoreU32(h, 16, compression);
    StoreU32(h, 32, clrUsed);
    return h;
}

// Masks are stored red, green, blue, the reverse of the byte order of the output pixels.
Bytes Masks(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    Bytes m(12);
    StoreU32(m, 0, r);
    StoreU32(m, 4, g);
    StoreU32(m, 8, b);
    return m;
}

// `source` must hold at least SourceFrameBytes(), or the conversion returns false and the
// expectation fails. The extra byte at the end shows a write past the frame.
Bytes Convert(const DibToBgr24& c, const Bytes& source) {
    Bytes out(c.FrameBytes() + 1, 0xCD);
    EXPECT_TRUE(c.Convert(source, out));
    EXPECT_EQ(out.back(), 0xCD) << "nothing past the frame";
    out.pop_back();
    return out;
}

TEST(DibToBgr24, DeclaresTwentyFourBitRgbOfTheSourceSizeAndRowOrder) {
    // Positive heights are bottom-up and negative ones top-down. The sign must survive in the
    // header while the byte counts use the magnitude, 48 and 36 for both.
    for (const int height : {3, -3}) {
        const auto c = DibToBgr24::For(Header(5, height, 16, 0));
        ASSERT_TRUE(c);
        const Bytes& f = c->OutputFormat();
        ASSERT_EQ(f.size(), 40u);
        EXPECT_EQ(LoadU32(f, 0), 40u);
        EXPECT_EQ(static_cast<std::int32_t>(LoadU32(f, 4)), 5);
        EXPECT_EQ(static_cast<std::int32_t>(LoadU32(f, 8)), height) << "rows stay in the source's order";
        EXPECT_EQ(LoadU16(f, 14), 24);
        EXPECT_EQ(LoadU32(f, 16), 0u);
        EXPECT_EQ(LoadU32(f, 20), 16u * 3) << "rows of 15 bytes padded to 16";
        EXPECT_EQ(c->SourceFrameBytes(), 12u * 3) << "rows of 10 bytes padded to 12";
    }
}

// Palettes: the index picks the entry's blue, green and red, most
// significant bits first within a byte; entries past biClrUsed are black.
TEST(DibToBgr24, PaletteIndicesGiveTheirColours) {
    Bytes palette;
    for (int i = 0; i < 4; ++i) {
        // Entry i is blue 10 + i, green 20 + i, red 30 + i and an unused zero, so each output byte
        // tells both its entry and its channel.
        for (const int level : {10 + i, 20 + i, 30 + i, 0}) palette.push_back(static_cast<std::uint8_t>(level));
    }
    {
        const auto c = DibToBgr24::For(Header(3, 1, 8, 0, palette, 4));
        ASSERT_TRUE(c);
        // The 0xEE is padding of the source row and must not reach the output, whose 9 pixel bytes
        // are followed by three zeros.
        EXPECT_EQ(Convert(*c, {3, 0, 200, 0xEE}), (Bytes{13, 23, 33, 10, 20, 30, 0, 0, 0, 0, 0, 0}))
            << "index 200 is past the 4 entries given";
    }
    {
        const auto c = DibToBgr24::For(Header(3, 1, 4, 0, palette, 4));
        ASSERT_TRUE(c);
        // The high nibble is the left pixel: 0x21 gives entries 2 and 1, and 0x30 gives entry 3,
        // its low nibble lying past the width of 3.
        EXPECT_EQ(Convert(*c, {0x21, 0x30, 0, 0}), (Bytes{12, 22, 32, 11, 21, 31, 13, 23, 33, 0, 0, 0}));
    }
    {
        const Bytes two(palette.begin(), palette.begin() + 8);
        // Nine pixels need a ninth bit, so the row runs into a second byte: 0xA0 sets x = 0 and 2,
        // 0x80 sets x = 8.
        const auto c = DibToBgr24::For(Header(9, 1, 1, 0, two, 2));
        ASSERT_TRUE(c);
        const Bytes out = Convert(*c, {0xA0, 0x80, 0, 0});  // 1010 0000 1
        for (int x = 0; x < 9; ++x) {
            const int index = x == 0 || x == 2 || x == 8 ? 1 : 0;
            EXPECT_EQ(out[x * 3], 10 + index) << x;
        }
    }
}

// 16-bit BI_RGB is 5:5:5; bit fields of any width repeat their bits.
TEST(DibToBgr24, ChannelsWidenByRepeatingTheirBits) {
    {
        const auto c = DibToBgr24::For(Header(2, 1, 16, 0));
        ASSERT_TRUE(c);
        // 0x7FFF white, 0x4210: 16 in each channel -> (16 << 3) | (16 >> 2) = 132.
        EXPECT_EQ(Convert(*c, {0xFF, 0x7F, 0x10, 0x42}), (Bytes{255, 255, 255, 132, 132, 132, 0, 0}));
    }
    {
        const auto c = DibToBgr24::For(Header(1, 1, 16, 3, Masks(0xF800, 0x07E0, 0x001F)));
        ASSERT_TRUE(c);
        // 5:6:5, red 1, green 33, blue 30.
        const std::uint16_t pixel = 1 << 11 | 33 << 5 | 30;
        // The pixel is 0x0C3E, passed low byte first; the two zeros pad the row to 4 bytes. Blue,
        // green and red come out as 247, 134 and 8.
        const Bytes out = Convert(*c, {std::uint8_t(pixel), std::uint8_t(pixel >> 8), 0, 0});
        EXPECT_EQ(out[0], (30 << 3) | (30 >> 2));
        EXPECT_EQ(out[1], (33 << 2) | (33 >> 4));
        EXPECT_EQ(out[2], (1 << 3) | (1 >> 2));
    }
    {
        // 32-bit fields of 10, 8 and 3 bits.
        const auto c = DibToBgr24::For(Header(1, 1, 32, 3, Masks(0x3FF00000, 0x0000FF00, 0x00000007)));
        ASSERT_TRUE(c);
        // The three widths take different paths: 3 bits are repeated until they fill a byte, 8
        // bits pass unchanged, and 10 bits lose their lowest two, 0x2AB becoming 0xAA.
        const std::uint32_t pixel = 0x2AB00000u | 0x5A00u | 5u;  // red 0x2AB of 10 bits
        const Bytes out = Convert(*c, {std::uint8_t(pixel), std::uint8_t(pixel >> 8), std::uint8_t(pixel >> 16),
                                       std::uint8_t(pixel >> 24)});
        EXPECT_EQ(out[0], 0xB6) << "101 repeated: 1011 0110";
        EXPECT_EQ(out[1], 0x5A);
        EXPECT_EQ(out[2], 0x2AB >> 2) << "the top 8 of 10 bits";
    }
}

TEST(DibToBgr24, EveryRowKeepsItsPlaceAndEndsInZeroPadding) {
    const auto c = DibToBgr24::For(Header(1, 3, 16, 0));
    ASSERT_TRUE(c);
    // One pixel a row, pure blue, green and red in stored order, each followed by two padding
    // bytes that must be skipped. Output rows are 3 bytes plus one zero.
    const Bytes out = Convert(*c, {0x1F, 0, 0xEE, 0xEE, 0xE0, 0x03, 0xEE, 0xEE, 0x00, 0x7C, 0xEE, 0xEE});
    EXPECT_EQ(out, (Bytes{255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0}));
    // One byte too few on either side, output first and then source, must make the call return
    // false.
    Bytes small(c->FrameBytes() - 1);
    EXPECT_FALSE(c->Convert(Bytes(c->SourceFrameBytes()), small));
    Bytes whole(c->FrameBytes());
    EXPECT_FALSE(c->Convert(Bytes(c->SourceFrameBytes() - 1), whole));
}

TEST(DibToBgr24, RefusesWhatItDoesNotConvert) {
    const Bytes palette(16 * 4, 0);
    // Some cases fail on one detail only: 255 palette entries where biClrUsed 0 calls for 256, bit
    // fields without their masks, a header one byte short. 60000 x 60000 pixels at 3 bytes come to
    // 10.8 billion, more than 32 bits can count.
    for (const Bytes& format : {Header(4, 4, 24, 0), Header(4, 4, 32, 0), Header(4, 4, 8, 1, Bytes(1024)),
                                Header(4, 4, 8, 0, Bytes(255 * 4)),
                                Header(4, 4, 16, 3), Header(4, 4, 24, 3, Masks(0xFF0000, 0xFF00, 0xFF)),
                                Header(0, 4, 16, 0), Header(4, 0, 16, 0), Header(60000, 60000, 16, 0),
                                Bytes(39, 0)}) {
        EXPECT_FALSE(DibToBgr24::For(format)) << "bits " << (format.size() > 14 ? int(format[14]) : 0);
    }
    EXPECT_TRUE(DibToBgr24::For(Header(4, 4, 4, 0, palette, 0))) << "biClrUsed 0: all 16 entries, which are there";
}

}  // namespace
