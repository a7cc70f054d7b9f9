// Every kernel refuses negative sizes and spans too short for the frame, and
// then writes nothing at all.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "pixels/dib_to_bgra.hpp"
#include "pixels/flip_rows.hpp"
#include "pixels/yc48_to_bgra.hpp"
#include "pixels/yuy2_to_bgra.hpp"
#include "kernels/kernel_test_support.hpp"
#include "pixels/bgr_to_bottom_up.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

// Used for both width and height where the frame size must not fit the arithmetic: at 4 bytes a
// pixel, kMax * kMax is just below 2^64 bytes and so beyond the largest signed 64-bit value.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A source far larger than any frame below needs, so only the named
// shortfall can make a call fail.
const std::vector<std::uint8_t>& Plenty() {
    // Static storage keeps the spans that Source hands out valid for the whole run.
    static const std::vector<std::uint8_t> bytes(4096, 0x11);
    return bytes;
}

// The size must not exceed the 4096 bytes of Plenty, since first() does not allow a longer count.
std::span<const std::uint8_t> Source(std::size_t size) { return std::span(Plenty()).first(size); }

// One call that has to fail. The call is stored as a function, so kernels with quite different
// parameters fit in one table and the test supplies just the destination.
struct RefusalCase {
    const char* name;
    std::size_t dstSize;                                // the buffer the call may write
    std::function<bool(std::span<std::uint8_t>)> call;  // gets that buffer
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

// Checks the return value and the buffer together: a kernel that converts some rows before
// noticing the shortfall would return false but still fail the second check.
TEST_P(Refusals, ReturnFalseAndWriteNothing) {
    auto dst = Untouched(GetParam().dstSize);
    EXPECT_FALSE(GetParam().call(dst));
    EXPECT_EQ(dst, Untouched(GetParam().dstSize));
}

// 3 x 2 frames throughout: YUY2 rows 8, YC48 rows 18, BGR rows 12, BGRA rows 12.
const auto kFull = Yuy2Range::Full;
// These constants live at namespace scope, so the lambdas in the table can use them without
// capturing anything.
const auto kLeft = Yuy2Chroma::Left;

// Describes a bottom-up 3 x 2 bitmap unless told otherwise. The pixel and palette spans both start
// at the first byte of Plenty and overlap, which does not matter as they are only read.
DibSource Dib(std::size_t pixelBytes, std::size_t paletteBytes, DibPixelFormat format, std::int32_t w = 3,
              std::int32_t h = 2) {
    return DibSource{Source(pixelBytes), Source(paletteBytes), w, h, false, format};
}

// Each short case is missing as little as possible, so an off-by-one in a size check is caught.
// Two YUY2 rows of 8 bytes need 16, so 15 is refused; BGRA needs 24, so 23 is refused; YC48 needs
// 36, so 35 is refused. Palettes hold 4 bytes an entry: Indexed8 needs 1024 and gets 1023,
// Indexed4 needs 64 and gets 60, Indexed1 needs 8 and gets 4. Some reference versions are called
// too, because they must refuse by themselves.
INSTANTIATE_TEST_SUITE_P(
    AllKernels, Refusals,
    testing::Values(
        RefusalCase{"Yuy2SourceShort", 24, [](auto d) { return Yuy2ToBgra(Source(15), d, 3, 2, kFull); }},
        RefusalCase{"Yuy2DestinationShort", 23, [](auto d) { return Yuy2ToBgra(Source(16), d, 3, 2, kFull); }},
        RefusalCase{"Yuy2NegativeWidth", 24, [](auto d) { return Yuy2ToBgra(Source(16), d, -3, 2, kFull); }},
        RefusalCase{"Yuy2NegativeHeight", 24, [](auto d) { return Yuy2ToBgra(Source(16), d, 3, -2, kFull); }},
        RefusalCase{"Yuy2SizesBeyond64Bits", 24,
                    [](auto d) { return Yuy2ToBgra(Source(4096), d, kMax, kMax, kFull); }},
        RefusalCase{"Yuy2ReferenceSourceShort", 24,
                    [](auto d) { return Yuy2ToBgraReference(Source(15), d, 3, 2, kFull); }},
        RefusalCase{"Yc48SourceShort", 24, [](auto d) { return Yc48ToBgra(Source(35), d, 3, 2); }},
        RefusalCase{"Yc48DestinationShort", 23, [](auto d) { return Yc48ToBgra(Source(36), d, 3, 2); }},
        RefusalCase{"Yc48NegativeWidth", 24, [](auto d) { return Yc48ToBgra(Source(36), d, -1, 2); }},
        RefusalCase{"Yc48SizesBeyond64Bits", 24, [](auto d) { return Yc48ToBgra(Source(4096), d, kMax, kMax); }},
        RefusalCase{"Yc48ReferenceDestinationShort", 23,
                    [](auto d) { return Yc48ToBgraReference(Source(36), d, 3, 2); }},
        RefusalCase{"DibUndefinedFormat", 24,
                    [](auto d) { return DibToBgra(Dib(24, 0, DibPixelFormat::Undefined), d); }},
        RefusalCase{"DibPixelsShort", 24, [](auto d) { return DibToBgra(Dib(23, 0, DibPixelFormat::Rgb24), d); }},
        RefusalCase{"DibDestinationShort", 23,
                    [](auto d) { return DibToBgra(Dib(24, 0, DibPixelFormat::Rgb24), d); }},
        RefusalCase{"DibPaletteShort", 24,
                    [](auto d) { return DibToBgra(Dib(8, 1023, DibPixelFormat::Indexed8), d); }},
        RefusalCase{"DibOnePaletteEntryShort", 24,
                    [](auto d) { return DibToBgra(Dib(8, 60, DibPixelFormat::Indexed4), d); }},
        RefusalCase{"DibNegativeHeight", 24,
                    [](auto d) { return DibToBgra(Dib(24, 0, DibPixelFormat::Rgb24, 3, -2), d); }},
        RefusalCase{"DibSizesBeyond64Bits", 24,
                    [](auto d) { return DibToBgra(Dib(4096, 0, DibPixelFormat::Argb32, kMax, kMax), d); }},
        RefusalCase{"DibReferencePaletteShort", 24,
                    [](auto d) { return DibToBgraReference(Dib(8, 4, DibPixelFormat::Indexed1), d); }},
        RefusalCase{"BottomUpSourceShort", 24, [](auto d) { return BgrToBottomUpBgr(Source(23), d, 3, 2); }},
        RefusalCase{"BottomUpDestinationShort", 23, [](auto d) { return BgrToBottomUpBgr(Source(24), d, 3, 2); }},
        RefusalCase{"BottomUpNegativeWidth", 24, [](auto d) { return BgrToBottomUpBgr(Source(24), d, -3, 2); }},
        RefusalCase{"BottomUpReferenceSourceShort", 24,
                    [](auto d) { return BgrToBottomUpBgrReference(Source(23), d, 3, 2); }},
        RefusalCase{"Yuy2OutSourceShort", 16, [](auto d) { return BgrToYuy2(Source(23), d, 3, 2, kFull, kLeft); }},
        RefusalCase{"Yuy2OutDestinationShort", 15,
                    [](auto d) { return BgrToYuy2(Source(24), d, 3, 2, kFull, kLeft); }},
        RefusalCase{"Yuy2OutNegativeHeight", 16,
                    [](auto d) { return BgrToYuy2(Source(24), d, 3, -1, kFull, kLeft); }},
        RefusalCase{"Yuy2OutSizesBeyond64Bits", 16,
                    [](auto d) { return BgrToYuy2(Source(4096), d, kMax, kMax, kFull, kLeft); }},
        RefusalCase{"Yuy2OutReferenceDestinationShort", 15,
                    [](auto d) { return BgrToYuy2Reference(Source(24), d, 3, 2, kFull, kLeft); }},
        RefusalCase{"Yc48OutSourceShort", 36, [](auto d) { return BgrToYc48(Source(23), d, 3, 2); }},
        RefusalCase{"Yc48OutDestinationShort", 35, [](auto d) { return BgrToYc48(Source(24), d, 3, 2); }},
        RefusalCase{"Yc48OutNegativeWidth", 36, [](auto d) { return BgrToYc48(Source(24), d, -3, 2); }},
        RefusalCase{"Yc48OutReferenceSourceShort", 36,
                    [](auto d) { return BgrToYc48Reference(Source(23), d, 3, 2); }},
        RefusalCase{"FlipImageShort", 11,
                    [](auto d) {
                        // The scratch holds a full row of 4 bytes, so the refusal can come only
                        // from the image: 3 rows need 12 bytes and it has 11.
                        std::vector<std::uint8_t> scratch(4);
                        return FlipRowsInPlace(d, 4, 3, scratch);
                    }},
        RefusalCase{"FlipScratchShort", 12,
                    [](auto d) {
                        // Here the image is the right size and the scratch is one byte short of a
                        // row.
                        std::vector<std::uint8_t> scratch(3);
                        return FlipRowsInPlace(d, 4, 3, scratch);
                    }},
        RefusalCase{"FlipNegativeRow", 12,
                    [](auto d) {
                        // The image and scratch would suit a row of 4 bytes, so just the sign of
                        // the row length is wrong.
                        std::vector<std::uint8_t> scratch(4);
                        return FlipRowsInPlace(d, -4, 3, scratch);
                    }},
        RefusalCase{"FlipNegativeHeight", 12,
                    [](auto d) {
                        // Likewise just the sign of the height is wrong. Treating it as no rows
                        // and returning true would fail this case.
                        std::vector<std::uint8_t> scratch(4);
                        return FlipRowsInPlace(d, 4, -3, scratch);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
