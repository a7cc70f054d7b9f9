// Every video format a second-generation plug-in may hand over, read through
// InputPlugin to the same 32-bit top-down BGRA: RGB 24 and 32 in both row
// orders, premultiplied PA64 and HF64 at their edge values, YUY2 and YC48.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "kestrom/aviutl/plugins.hpp"
#include "pixels/hf64_to_bgra.hpp"
#include "pixels/pa64_to_bgra.hpp"
#include "plugin_abi/second_generation_input_codes.hpp"
#include "support/test_input2_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::TestHosting;
using kestrom::aviutl::plugins::testing::TestInput2Control;
using kestrom::aviutl::plugins::testing::TestInput2Dll;
using Bytes = std::vector<std::uint8_t>;

// Little-endian 16-bit values as bytes.
Bytes Words(std::initializer_list<std::uint16_t> words) {
    Bytes bytes;
    for (std::uint16_t w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return bytes;
}

struct FormatCase {
    const char* name;
    std::uint32_t compression;
    std::uint16_t bitCount;
    std::int32_t width, height;  // height negative: top-down header
    Bytes source;                // one frame as the plug-in writes it
    Bytes expected;              // B, G, R, A per pixel, top row first
    Yuy2ScaleType yuy2Scale = Yuy2ScaleType::Full;
};

// Reads frame 0 of a file of that format through the library.
InputPlugin::Buffer ReadOneFrame(TestInput2Dll& dll, std::uint32_t compression, std::uint16_t bitCount,
                                 std::int32_t width, std::int32_t height, const Bytes& source,
                                 Yuy2ScaleType yuy2Scale = Yuy2ScaleType::Full) {
    TestInput2Control& c = dll.Control();
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = bitCount;
    header.biCompression = compression;
    // biSizeImage and biPlanes 0, as real readers leave them.
    std::memcpy(c.imageFormat, &header, sizeof header);
    c.imageFormatSize = sizeof header;
    c.provideImageFormat = true;
    c.infoFlag = 1;
    c.n = 1;
    c.frameData = TestBytes(c, source.data(), source.size());
    c.frameBytes = static_cast<std::int32_t>(source.size());
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    plugin.Yuy2Scale(yuy2Scale);
    if (!plugin.OpenMediaFile(L"frame.tst")) return nullptr;
    auto frame = plugin.ReadMediaFileImage(0);
    return frame;
}

class SecondGenerationFrameFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SecondGenerationFrameFormat, ConvertsToTopDownBgra) {
    const FormatCase& c = GetParam();
    TestInput2Dll dll;
    const auto frame = ReadOneFrame(dll, c.compression, c.bitCount, c.width, c.height, c.source, c.yuy2Scale);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(*frame, c.expected);
}

constexpr std::uint16_t kHalfOne = 0x3C00, kHalfHalf = 0x3800, kHalfQuarter = 0x3400, kHalfTwo = 0x4000;
constexpr std::uint16_t kHalfNan = 0x7E00, kHalfInf = 0x7C00, kHalfMinusOne = 0xBC00;

INSTANTIATE_TEST_SUITE_P(
    Formats, SecondGenerationFrameFormat,
    ::testing::Values(
        // 3 x 2, rows padded from 9 to 12 bytes; bottom-up: the bottom row first.
        FormatCase{"Rgb24BottomUp", 0, 24, 3, 2,
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE},
                   {10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}},
        FormatCase{"Rgb24TopDown", 0, 24, 1, -2, {1, 2, 3, 0xEE, 4, 5, 6, 0xEE}, {1, 2, 3, 255, 4, 5, 6, 255}},
        // Straight alpha, kept as it is.
        FormatCase{"Rgba32BottomUp", 0, 32, 1, 2, {1, 2, 3, 0, 4, 5, 6, 128}, {4, 5, 6, 128, 1, 2, 3, 0}},
        FormatCase{"Rgba32TopDown", 0, 32, 2, -1, {1, 2, 3, 0, 4, 5, 6, 77}, {1, 2, 3, 0, 4, 5, 6, 77}},
        // PA64 R, G, B, A: opaque white and mid grey, premultiplied halves,
        // alpha 1 (too small for any 8-bit level) and 0, a colour above its alpha.
        FormatCase{"Pa64EdgeValues", abi2::kFourccPa64, 64, 6, 1,
                   [] {
                       Bytes b = Words({65535, 65535, 65535, 65535, 32768, 0, 65535, 65535, 16384, 16384, 0, 32768,
                                        1, 1, 1, 1, 0, 0, 0, 0, 65535, 0, 0, 25700});
                       return b;
                   }(),
                   {255, 255, 255, 255, 255, 0, 128, 255, 0, 128, 128, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 100}},
        // PA64 and HF64 are top-down whatever the sign of biHeight.
        FormatCase{"Pa64RowsTopDown", abi2::kFourccPa64, 64, 1, 2,
                   Words({65535, 0, 0, 65535, 0, 0, 65535, 65535}), {0, 0, 255, 255, 255, 0, 0, 255}},
        // HF64: NaN and negatives 0, infinity and values above 1 clip to 1,
        // a premultiplied half; alpha NaN gives 0, 0, 0, 0.
        FormatCase{"Hf64EdgeValues", abi2::kFourccHf64, 64, 4, 1,
                   Words({kHalfNan, kHalfInf, kHalfMinusOne, kHalfOne, kHalfTwo, kHalfOne, kHalfHalf, kHalfOne,
                          kHalfQuarter, kHalfQuarter, kHalfQuarter, kHalfHalf, kHalfOne, kHalfOne, kHalfOne, kHalfNan}),
                   {0, 255, 0, 255, 128, 255, 255, 255, 128, 128, 128, 128, 0, 0, 0, 0}},
        // YUY2: Y0 U Y1 V; full range (0, 128, 128) is 1, 0, 1; compressed Y 16 is black.
        FormatCase{"Yuy2Full", abi2::kFourccYuy2, 16, 2, 1, {0, 128, 255, 128}, {1, 0, 1, 255, 255, 254, 255, 255}},
        FormatCase{"Yuy2Compressed", abi2::kFourccYuy2, 16, 2, 1, {16, 128, 235, 128}, {0, 0, 0, 255, 255, 255, 255, 255},
                   Yuy2ScaleType::Compressed},
        // YC48 (Y, Cb, Cr): white and mid grey.
        FormatCase{"Yc48", abi2::kFourccYc48, 48, 2, 1, Words({4096, 0, 0, 2048, 0, 0}),
                   {255, 255, 255, 255, 128, 128, 128, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// A random frame of odd width: the library's read equals the kernel on the
// same bytes, so strides and row order are the layout's own.
TEST(SecondGenerationFrameFormat, RandomPremultipliedFramesMatchTheKernels) {
    constexpr std::int32_t w = 37, h = 5;
    std::mt19937 random(11);
    Bytes source(static_cast<std::size_t>(w) * h * 8);
    for (auto& b : source) b = static_cast<std::uint8_t>(random());
    for (const auto compression : {abi2::kFourccPa64, abi2::kFourccHf64}) {
        TestInput2Dll dll;
        const auto frame = ReadOneFrame(dll, compression, 64, w, h, source);
        ASSERT_NE(frame, nullptr);
        Bytes expected(static_cast<std::size_t>(w) * h * 4);
        if (compression == abi2::kFourccPa64) {
            ASSERT_TRUE(kernels::Pa64ToBgraReference(source, expected, w, h));
        } else {
            ASSERT_TRUE(kernels::Hf64ToBgraReference(source, expected, w, h));
        }
        EXPECT_EQ(*frame, expected);
    }
}

TEST(SecondGenerationFrameFormat, FormatsTheGenerationDoesNotHaveAreRefusedAtOpen) {
    const struct {
        std::uint32_t compression;
        std::uint16_t bits;
    } refused[] = {{0, 16}, {0, 8}, {3, 32}, {0x47504A4D /* MJPG */, 24}};
    for (const auto& r : refused) {
        TestInput2Dll dll;
        EXPECT_EQ(ReadOneFrame(dll, r.compression, r.bits, 2, 2, Bytes(64)), nullptr) << r.compression;
        EXPECT_EQ(dll.Lines("close").size(), 1u);
    }
}

// Sloppy or hostile descriptions: sizes of 0 or past what any buffer holds
// are refused at open; a frame count of 0 or a failed read gives no frame.
TEST(SecondGenerationFrameFormat, DescriptionsNoBufferCanHoldAreRefused) {
    const struct {
        std::int32_t width, height;
        bool opens;
    } sizes[] = {{0, 2, false}, {2, 0, false}, {-2147483647 - 1, 2, false}, {65536, 65536, false},
                 {0x40000000, 1, false}, {3, -1, false}};
    for (const auto& size : sizes) {
        TestInput2Dll dll;
        // What the plug-in writes is one row of the frame when it opens, nothing otherwise.
        const Bytes pixels(size.opens ? static_cast<std::size_t>(size.width) * 8 : 0);
        const auto frame = ReadOneFrame(dll, abi2::kFourccPa64, 64, size.width, size.height, pixels);
        EXPECT_EQ(dll.Lines("close").size(), size.opens ? 0u : 1u) << size.width << " x " << size.height;
        if (!size.opens) {
            EXPECT_EQ(frame, nullptr);
        }
    }
}

TEST(SecondGenerationFrameFormat, NoFramesOrAFailedReadGiveNoFrame) {
    TestInput2Dll dll;
    dll.Control().readVideoResult = 0;
    EXPECT_EQ(ReadOneFrame(dll, 0, 32, 1, 1, Bytes(4)), nullptr);
    EXPECT_EQ(dll.Lines("video").size(), 1u);
    TestInput2Dll empty;
    const Bytes pixel(4);
    auto& c = empty.Control();
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = header.biHeight = 1;
    header.biBitCount = 32;
    std::memcpy(c.imageFormat, &header, sizeof header);
    c.provideImageFormat = true;
    c.infoFlag = 1;
    c.n = 0;
    InputPlugin plugin(empty.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"empty.tst"));
    EXPECT_EQ(plugin.ReadMediaFileImage(0), nullptr);
    EXPECT_TRUE(empty.Lines("video").empty());
}

}  // namespace
