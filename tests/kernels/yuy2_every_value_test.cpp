// The fast YUY2 conversions equal the reference for every (Y, U, V) in both
// ranges, with each Y in both positions of a pair.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pixels/yuy2_to_bgra.hpp"
#include "kernels/kernel_isa.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

class Yuy2EveryValue : public testing::TestWithParam<KernelIsa> {};

// One frame per U: row V holds the 256 pairs (Y0 k, U, Y1 255 - k, V), so
// every luma meets that (U, V) on the left and on the right of a pair.
TEST_P(Yuy2EveryValue, MatchesTheReferenceForAllTriples) {
    constexpr std::int32_t kWidth = 512, kHeight = 256;
    std::vector<std::uint8_t> src(kWidth * 2 * kHeight);
    std::vector<std::uint8_t> fast(kWidth * 4 * kHeight), reference(fast.size());
    const ScopedKernelIsa isa(GetParam());
    for (Yuy2Range range : {Yuy2Range::Full, Yuy2Range::Compressed}) {
        for (int u = 0; u < 256; ++u) {
            for (int v = 0; v < 256; ++v) {
                std::uint8_t* row = src.data() + v * kWidth * 2;
                for (int k = 0; k < 256; ++k) {
                    row[4 * k + 0] = static_cast<std::uint8_t>(k);
                    row[4 * k + 1] = static_cast<std::uint8_t>(u);
                    row[4 * k + 2] = static_cast<std::uint8_t>(255 - k);
                    row[4 * k + 3] = static_cast<std::uint8_t>(v);
                }
            }
            ASSERT_TRUE(Yuy2ToBgra(src, fast, kWidth, kHeight, range));
            ASSERT_TRUE(Yuy2ToBgraReference(src, reference, kWidth, kHeight, range));
            if (fast != reference) {
                // Name the first triple that differs.
                std::size_t i = 0;
                while (fast[i] == reference[i]) ++i;
                const std::size_t pixel = i / 4, v = pixel / kWidth, k = (pixel % kWidth) / 2;
                const std::size_t y = pixel % 2 == 0 ? k : 255 - k;
                FAIL() << (range == Yuy2Range::Full ? "full" : "compressed") << " Y " << y << " U " << u << " V "
                       << v << " byte " << i % 4 << ": " << int(fast[i]) << " instead of " << int(reference[i]);
            }
        }
    }
}

KESTROM_INSTANTIATE_FOR_FAST_ISAS(Yuy2EveryValue);

}  // namespace
