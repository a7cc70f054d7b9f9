#include "pixels/dib_pixel_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kernels/kernel_test_support.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitfields = 3;

struct FormatCase {
    const char* name;
    std::uint32_t biSize;
    std::uint16_t bitCount;
    std::uint32_t compression;
    std::uint32_t infoSize;  // what the format block claims to hold
    // Words at 40, 44, 48 and 52; a buffer always holds them so that a read
    // beyond infoSize would see them and show in the result.
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    DibPixelFormat expected = DibPixelFormat::Undefined;
};

class CalcPixelFormatTable : public testing::TestWithParam<FormatCase> {};

TEST_P(CalcPixelFormatTable, ClassifiesTheHeader) {
    const FormatCase& c = GetParam();
    std::vector<std::uint8_t> block(108 + 1024, 0);
    PutUInt32(block, 0, c.biSize);
    PutUInt32(block, 4, 8);   // width
    PutUInt32(block, 8, 2);   // height
    block[12] = 1;            // planes
    block[14] = static_cast<std::uint8_t>(c.bitCount & 0xFF);
    block[15] = static_cast<std::uint8_t>(c.bitCount >> 8);
    PutUInt32(block, 16, c.compression);
    PutUInt32(block, 40, c.red);
    PutUInt32(block, 44, c.green);
    PutUInt32(block, 48, c.blue);
    PutUInt32(block, 52, c.alpha);
    EXPECT_EQ(CalcPixelFormat(block.data(), c.infoSize), c.expected);

    // The same block cut to what infoSize says it holds (never less than the
    // 40-byte header): the result stands, and a sanitizer build sees any read
    // beyond the block.
    const std::size_t held = std::max<std::size_t>(40, std::min<std::size_t>(c.infoSize, block.size()));
    const std::vector<std::uint8_t> exact(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(held));
    EXPECT_EQ(CalcPixelFormat(exact.data(), c.infoSize), c.expected);
}

using F = DibPixelFormat;

INSTANTIATE_TEST_SUITE_P(
    Rows, CalcPixelFormatTable,
    testing::Values(
        // Bit counts 0 and 24 are plain pixels whatever the compression says.
        FormatCase{"Bits0", 40, 0, kRgb, 40, 0, 0, 0, 0, F::Rgb24},
        FormatCase{"Bits24", 40, 24, kRgb, 40, 0, 0, 0, 0, F::Rgb24},
        FormatCase{"Bits24CompressionIgnored", 40, 24, 1, 40, 0, 0, 0, 0, F::Rgb24},
        // Palettes: the whole 2^bits table must follow biSize bytes of header.
        FormatCase{"Bits1FullPalette", 40, 1, kRgb, 48, 0, 0, 0, 0, F::Indexed1},
        FormatCase{"Bits1OneByteShort", 40, 1, kRgb, 47, 0, 0, 0, 0, F::Undefined},
        FormatCase{"Bits4FullPalette", 40, 4, kRgb, 104, 0, 0, 0, 0, F::Indexed4},
        FormatCase{"Bits4OneByteShort", 40, 4, kRgb, 103, 0, 0, 0, 0, F::Undefined},
        FormatCase{"Bits8FullPalette", 40, 8, kRgb, 1064, 0, 0, 0, 0, F::Indexed8},
        FormatCase{"Bits8OneByteShort", 40, 8, kRgb, 1063, 0, 0, 0, 0, F::Undefined},
        FormatCase{"Bits8SixteenEntriesOnly", 40, 8, kRgb, 40 + 64, 0, 0, 0, 0, F::Undefined},
        FormatCase{"Bits8AfterV4Header", 108, 8, kRgb, 108 + 1024, 0, 0, 0, 0, F::Indexed8},
        FormatCase{"Bits8AfterV4HeaderOneByteShort", 108, 8, kRgb, 108 + 1023, 0, 0, 0, 0, F::Undefined},
        FormatCase{"Bits8CompressionIgnored", 40, 8, 1, 1064, 0, 0, 0, 0, F::Indexed8},
        // A biSize so large that biSize + 1024 wraps in 32 bits must not pass.
        FormatCase{"Bits8HugeBiSize", 0xFFFFFFFCu, 8, kRgb, 1064, 0, 0, 0, 0, F::Undefined},
        // 16 bits.
        FormatCase{"Bits16RgbAnySize", 40, 16, kRgb, 40, 0, 0, 0, 0, F::Rgb555},
        FormatCase{"Bits16Masks555", 40, 16, kBitfields, 52, 0x7C00, 0x3E0, 0x1F, 0, F::Rgb555},
        FormatCase{"Bits16MasksOneByteShort", 40, 16, kBitfields, 51, 0x7C00, 0x3E0, 0x1F, 0, F::Undefined},
        FormatCase{"Bits16Masks565", 40, 16, kBitfields, 52, 0xF800, 0x7E0, 0x1F, 0, F::Rgb565},
        FormatCase{"Bits16MixedMasks", 40, 16, kBitfields, 52, 0xF800, 0x3E0, 0x1F, 0, F::Undefined},
        FormatCase{"Bits16V4Alpha", 108, 16, kBitfields, 108, 0x7C00, 0x3E0, 0x1F, 0x8000, F::Argb1555},
        FormatCase{"Bits16V4NoAlpha", 108, 16, kBitfields, 108, 0x7C00, 0x3E0, 0x1F, 0, F::Rgb555},
        FormatCase{"Bits16Header56Alpha", 56, 16, kBitfields, 56, 0x7C00, 0x3E0, 0x1F, 0x8000, F::Argb1555},
        // The alpha word lies beyond a 40-byte header: not a mask.
        FormatCase{"Bits16Header40AlphaWordIgnored", 40, 16, kBitfields, 56, 0x7C00, 0x3E0, 0x1F, 0x8000, F::Rgb555},
        FormatCase{"Bits16Header55AlphaWordIgnored", 55, 16, kBitfields, 56, 0x7C00, 0x3E0, 0x1F, 0x8000, F::Rgb555},
        // The header claims an alpha mask the format block does not hold.
        FormatCase{"Bits16AlphaBeyondBlock", 108, 16, kBitfields, 55, 0x7C00, 0x3E0, 0x1F, 0x8000, F::Rgb555},
        FormatCase{"Bits16Rle", 40, 16, 1, 52, 0x7C00, 0x3E0, 0x1F, 0, F::Undefined},
        FormatCase{"Bits16Jpeg", 40, 16, 4, 52, 0x7C00, 0x3E0, 0x1F, 0, F::Undefined},
        // 32 bits.
        FormatCase{"Bits32Rgb", 40, 32, kRgb, 40, 0, 0, 0, 0, F::Rgb32},
        FormatCase{"Bits32V4Alpha", 108, 32, kBitfields, 108, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, F::Argb32},
        FormatCase{"Bits32V4OtherAlpha", 108, 32, kBitfields, 108, 0xFF0000, 0xFF00, 0xFF, 0x80000000u, F::Rgb32},
        FormatCase{"Bits32Header40Masks", 40, 32, kBitfields, 56, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, F::Rgb32},
        FormatCase{"Bits32AlphaBeyondBlock", 108, 32, kBitfields, 52, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u,
                   F::Rgb32},
        FormatCase{"Bits32MasksOneByteShort", 40, 32, kBitfields, 51, 0xFF0000, 0xFF00, 0xFF, 0, F::Undefined},
        FormatCase{"Bits32SwappedMasks", 40, 32, kBitfields, 52, 0xFF, 0xFF00, 0xFF0000, 0, F::Undefined},
        FormatCase{"Bits32Rle", 40, 32, 2, 52, 0xFF0000, 0xFF00, 0xFF, 0, F::Undefined},
        // Bit counts outside the table.
        FormatCase{"Bits2", 40, 2, kRgb, 1064, 0, 0, 0, 0, F::Undefined},
        FormatCase{"Bits12", 40, 12, kRgb, 1064, 0, 0, 0, 0, F::Undefined},
        FormatCase{"Bits48", 40, 48, kRgb, 1064, 0, 0, 0, 0, F::Undefined},
        FormatCase{"Bits33", 40, 33, kRgb, 1064, 0, 0, 0, 0, F::Undefined},
        // 280 has 24 in its low byte: the whole 16-bit count decides.
        FormatCase{"Bits280", 40, 280, kRgb, 1064, 0, 0, 0, 0, F::Undefined}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DibBitsPerPixel, MatchesEachFormat) {
    EXPECT_EQ(DibBitsPerPixel(F::Indexed1), 1);
    EXPECT_EQ(DibBitsPerPixel(F::Indexed4), 4);
    EXPECT_EQ(DibBitsPerPixel(F::Indexed8), 8);
    EXPECT_EQ(DibBitsPerPixel(F::Rgb555), 16);
    EXPECT_EQ(DibBitsPerPixel(F::Rgb565), 16);
    EXPECT_EQ(DibBitsPerPixel(F::Argb1555), 16);
    EXPECT_EQ(DibBitsPerPixel(F::Rgb24), 24);
    EXPECT_EQ(DibBitsPerPixel(F::Rgb32), 32);
    EXPECT_EQ(DibBitsPerPixel(F::Argb32), 32);
    EXPECT_EQ(DibBitsPerPixel(F::Undefined), 24);
}

}  // namespace
