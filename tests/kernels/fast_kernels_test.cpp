// The fast versions of every kernel equal the reference byte for byte under
// each instruction set this processor has: on every width up to 67 (all the
// ragged row ends the vector loops leave) and odd heights, with each buffer
// ending against an inaccessible page; from odd addresses, leaving the bytes
// around the frame alone; and on random frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kernels/guarded_buffer.hpp"
#include "kernels/kernel_cases.hpp"
#include "kernels/kernel_isa.hpp"
#include "kernels/kernel_test_support.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

class FastKernels : public testing::TestWithParam<KernelIsa> {
protected:
    void SetUp() override { _cases = KernelCases(); }
    std::vector<KernelCase> _cases;
};

std::size_t FrameBytes(std::int64_t (*stride)(std::int64_t), std::int32_t width, std::int32_t height) {
    return static_cast<std::size_t>(stride(width) * height);
}

// The public conversion reads the noise from a guarded source (and palette)
// and writes into a guarded destination; the reference writes into a plain
// buffer.
testing::AssertionResult MatchesReferenceAtGuardPages(const KernelCase& c, std::int32_t width, std::int32_t height,
                                                      std::uint32_t seed) {
    const std::size_t srcBytes = FrameBytes(c.srcStride, width, height);
    const std::size_t dstBytes = FrameBytes(c.dstStride, width, height);
    GuardedBuffer src(srcBytes), palette(c.paletteBytes), dst(dstBytes);
    src.Fill(Noise(srcBytes, seed));
    palette.Fill(Noise(c.paletteBytes, seed + 1));
    std::vector<std::uint8_t> reference = Untouched(dstBytes);
    std::fill(dst.Span().begin(), dst.Span().end(), kUntouched);
    if (!c.fast(src.Span(), palette.Span(), dst.Span(), width, height)) return testing::AssertionFailure() << "refused";
    if (!c.reference(src.Span(), palette.Span(), reference, width, height)) {
        return testing::AssertionFailure() << "the reference refused";
    }
    const auto fast = dst.Span();
    const auto first = std::mismatch(fast.begin(), fast.end(), reference.begin()).first;
    if (first == fast.end()) return testing::AssertionSuccess();
    const auto at = first - fast.begin();
    return testing::AssertionFailure() << "byte " << at << ": " << int(*first) << " instead of "
                                       << int(reference[static_cast<std::size_t>(at)]);
}

TEST_P(FastKernels, EveryWidthUpTo67AndOddHeightsEndingAtGuardPages) {
    const ScopedKernelIsa isa(GetParam());
    for (const KernelCase& c : _cases) {
        for (std::int32_t width = 1; width <= 67; ++width) {
            for (std::int32_t height : {1, 3}) {
                EXPECT_TRUE(MatchesReferenceAtGuardPages(c, width, height, static_cast<std::uint32_t>(width * 31 + height)))
                    << c.name << " " << width << "x" << height;
            }
        }
    }
}

TEST_P(FastKernels, RandomFrames) {
    const ScopedKernelIsa isa(GetParam());
    std::mt19937 engine(20240611);
    std::uniform_int_distribution<std::int32_t> widths(1, 1000), heights(1, 9);
    for (const KernelCase& c : _cases) {
        for (int i = 0; i < 12; ++i) {
            const std::int32_t width = i == 0 ? 1920 : widths(engine), height = i == 0 ? 2 : heights(engine);
            EXPECT_TRUE(MatchesReferenceAtGuardPages(c, width, height, engine())) << c.name << " " << width << "x" << height;
        }
    }
}

// Source and destination at odd addresses inside larger buffers: the public
// conversion writes what the reference writes and nothing before or after.
TEST_P(FastKernels, OddAddressesKeepTheBytesAroundTheFrame) {
    const ScopedKernelIsa isa(GetParam());
    constexpr std::size_t kMargin = 64;
    for (const KernelCase& c : _cases) {
        for (std::int32_t width : {7, 33, 64, 97}) {
            for (std::size_t offset : {1, 3, 13}) {
                const std::int32_t height = 3;
                const std::size_t srcBytes = FrameBytes(c.srcStride, width, height);
                const std::size_t dstBytes = FrameBytes(c.dstStride, width, height);
                const std::vector<std::uint8_t> srcStore = Noise(srcBytes + offset, static_cast<std::uint32_t>(width));
                const std::vector<std::uint8_t> palette = Noise(c.paletteBytes, 9);
                const std::span<const std::uint8_t> src = std::span(srcStore).subspan(offset, srcBytes);
                std::vector<std::uint8_t> fast = Untouched(kMargin + dstBytes + kMargin);
                std::vector<std::uint8_t> reference = fast;
                ASSERT_TRUE(c.fast(src, palette, std::span(fast).subspan(kMargin + offset, dstBytes), width, height));
                ASSERT_TRUE(c.reference(src, palette, std::span(reference).subspan(kMargin + offset, dstBytes), width,
                                        height));
                EXPECT_EQ(fast, reference) << c.name << " " << width << " at +" << offset;
            }
        }
    }
}

// Values where the YC48 arithmetic turns: the ends of the 16-bit range, the
// scale's white, zero and its neighbours, in every combination.
TEST_P(FastKernels, Yc48EndValues) {
    const ScopedKernelIsa isa(GetParam());
    const int values[] = {-32768, -32767, -4096, -2048, -1, 0, 1, 2, 3, 2048, 4095, 4096, 32766, 32767};
    std::vector<std::uint8_t> src;
    for (int y : values)
        for (int cb : values)
            for (int cr : values)
                for (int v : {y, cb, cr}) {
                    src.push_back(static_cast<std::uint8_t>(v & 0xFF));
                    src.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
                }
    const auto width = static_cast<std::int32_t>(src.size() / 6);
    std::vector<std::uint8_t> fast(static_cast<std::size_t>(width) * 4), reference(fast.size());
    ASSERT_TRUE(Yc48ToBgra(src, fast, width, 1));
    ASSERT_TRUE(Yc48ToBgraReference(src, reference, width, 1));
    EXPECT_EQ(fast, reference);
}

KESTROM_INSTANTIATE_FOR_FAST_ISAS(FastKernels);

}  // namespace
