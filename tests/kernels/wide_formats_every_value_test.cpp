// The fast PA64, HF64 and sample conversions equal the reference for every
// value one channel can hold: every 16-bit colour against a range of
// alphas and every alpha against a range of colours (PA64), every half bit
// pattern as a colour and as an alpha (HF64), every 8-bit level (BGR to
// PA64 and HF64) and every 16-bit sample.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <span>
#include <vector>

#include "kernels/kernel_isa.hpp"
#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_pa64.hpp"
#include "pixels/hf64_to_bgra.hpp"
#include "pixels/pa64_to_bgra.hpp"
#include "pixels/pcm16_to_float.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

using Convert = std::function<bool(std::span<const std::uint8_t>, std::span<std::uint8_t>, std::int32_t)>;

class WideFormatsEveryValue : public testing::TestWithParam<KernelIsa> {};

constexpr std::int32_t kEvery = 65536;

// A row of 65536 pixels of 16-bit channels, pixel k from `pixel(k)`.
std::vector<std::uint8_t> Row64(const std::function<std::array<std::uint16_t, 4>(std::uint32_t)>& pixel) {
    std::vector<std::uint8_t> row(kEvery * 8);
    for (std::uint32_t k = 0; k < kEvery; ++k) {
        const auto values = pixel(k);
        for (int c = 0; c < 4; ++c) {
            row[8 * k + 2 * c] = static_cast<std::uint8_t>(values[c] & 0xFF);
            row[8 * k + 2 * c + 1] = static_cast<std::uint8_t>(values[c] >> 8);
        }
    }
    return row;
}

// The public conversion (in the set under test) against the reference; names
// the first pixel that differs.
testing::AssertionResult SameRow(const std::vector<std::uint8_t>& src, Convert fast, Convert reference,
                                 std::size_t srcPixelBytes, std::size_t dstPixelBytes) {
    const auto width = static_cast<std::int32_t>(src.size() / srcPixelBytes);
    std::vector<std::uint8_t> a(static_cast<std::size_t>(width) * dstPixelBytes), b(a.size());
    if (!fast(src, a, width) || !reference(src, b, width)) return testing::AssertionFailure() << "refused";
    if (a == b) return testing::AssertionSuccess();
    std::size_t i = 0;
    while (a[i] == b[i]) ++i;
    auto failure = testing::AssertionFailure() << "pixel " << i / dstPixelBytes << " byte " << i % dstPixelBytes << ": "
                                               << int(a[i]) << " instead of " << int(b[i]) << ", source";
    for (std::size_t k = 0; k < srcPixelBytes; ++k) failure << " " << int(src[i / dstPixelBytes * srcPixelBytes + k]);
    return failure;
}

Convert Frame(bool (*convert)(std::span<const std::uint8_t>, std::span<std::uint8_t>, std::int32_t, std::int32_t)) {
    return [convert](auto src, auto dst, std::int32_t width) { return convert(src, dst, width, 1); };
}

// Alphas where the rule turns (0, no 8-bit level, the first one, ties) and
// across the range.
std::vector<std::uint16_t> AlphaClasses(const std::vector<std::uint16_t>& fixed) {
    std::vector<std::uint16_t> alphas = fixed;
    std::mt19937 engine(65535);
    for (int i = 0; i < 48; ++i) alphas.push_back(static_cast<std::uint16_t>(engine()));
    return alphas;
}

TEST_P(WideFormatsEveryValue, Pa64EveryColourForEachAlphaAndEveryAlpha) {
    const ScopedKernelIsa isa(GetParam());
    std::vector<std::uint16_t> fixed;
    for (int a = 0; a <= 300; ++a) fixed.push_back(static_cast<std::uint16_t>(a));
    for (int a : {510, 511, 1020, 4095, 4096, 32767, 32768, 32769, 65279, 65280, 65533, 65534, 65535}) {
        fixed.push_back(static_cast<std::uint16_t>(a));
    }
    for (std::uint16_t a : AlphaClasses(fixed)) {
        // Each channel meets every colour (B by a permutation of them).
        const auto src = Row64([a](std::uint32_t k) {
            return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(65535 - k),
                                                static_cast<std::uint16_t>(k * 40503u), a};
        });
        ASSERT_TRUE(SameRow(src, Frame(&Pa64ToBgra), Frame(&Pa64ToBgraReference), 8, 4)) << "alpha " << a;
    }
    // Every alpha with colours at it, just below it, at half of it (ties) and
    // anywhere.
    std::mt19937 engine(7);
    const auto src = Row64([&engine](std::uint32_t k) {
        return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(k == 0 ? 0 : k - 1),
                                            static_cast<std::uint16_t>(k % 2 == 0 ? k / 2 : engine()),
                                            static_cast<std::uint16_t>(k)};
    });
    EXPECT_TRUE(SameRow(src, Frame(&Pa64ToBgra), Frame(&Pa64ToBgraReference), 8, 4));
}

TEST_P(WideFormatsEveryValue, Hf64EveryHalfAsColourAndAsAlpha) {
    const ScopedKernelIsa isa(GetParam());
    const std::vector<std::uint16_t> alphas = AlphaClasses(
        {0x0000, 0x0001, 0x03FF, 0x0400, 0x1804, 0x1805, 0x1C04, 0x2000, 0x3000, 0x3555, 0x3800, 0x3801, 0x3BFF,
         0x3C00, 0x3C01, 0x4000, 0x7BFF, 0x7C00, 0x7C01, 0x7E00, 0x7FFF, 0x8000, 0x8001, 0xBC00, 0xFC00, 0xFE00});
    for (std::uint16_t a : alphas) {
        const auto src = Row64([a](std::uint32_t k) {
            return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(65535 - k),
                                                static_cast<std::uint16_t>(k * 40503u), a};
        });
        ASSERT_TRUE(SameRow(src, Frame(&Hf64ToBgra), Frame(&Hf64ToBgraReference), 8, 4)) << "alpha " << std::hex << a;
    }
    for (std::uint16_t c : alphas) {
        const auto src = Row64([c](std::uint32_t k) {
            return std::array<std::uint16_t, 4>{c, static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(k * 40503u),
                                                static_cast<std::uint16_t>(k)};
        });
        ASSERT_TRUE(SameRow(src, Frame(&Hf64ToBgra), Frame(&Hf64ToBgraReference), 8, 4)) << "colour " << std::hex << c;
    }
}

TEST_P(WideFormatsEveryValue, BgrEveryLevelToPa64AndHf64) {
    const ScopedKernelIsa isa(GetParam());
    // 256 pixels, then the same shifted, so every level meets every position
    // of an 8-pixel step in every channel.
    std::vector<std::uint8_t> src;
    for (int shift = 0; shift < 8; ++shift) {
        for (int k = 0; k < 256; ++k) {
            src.push_back(static_cast<std::uint8_t>(k + shift));
            src.push_back(static_cast<std::uint8_t>(255 - k));
            src.push_back(static_cast<std::uint8_t>(37 * k + shift));
        }
    }
    EXPECT_TRUE(SameRow(src, Frame(&BgrToPa64), Frame(&BgrToPa64Reference), 3, 8));
    EXPECT_TRUE(SameRow(src, Frame(&BgrToHf64), Frame(&BgrToHf64Reference), 3, 8));
}

TEST_P(WideFormatsEveryValue, Pcm16EverySample) {
    const ScopedKernelIsa isa(GetParam());
    std::vector<std::uint8_t> src(kEvery * 2);
    for (std::uint32_t k = 0; k < kEvery; ++k) {
        src[2 * k] = static_cast<std::uint8_t>(k & 0xFF);
        src[2 * k + 1] = static_cast<std::uint8_t>(k >> 8);
    }
    const Convert fast = [](auto s, auto d, std::int32_t n) { return Pcm16ToFloat(s, d, n); };
    const Convert reference = [](auto s, auto d, std::int32_t n) { return Pcm16ToFloatReference(s, d, n); };
    EXPECT_TRUE(SameRow(src, fast, reference, 2, 4));
}

KESTROM_INSTANTIATE_FOR_FAST_ISAS(WideFormatsEveryValue);

}  // namespace
