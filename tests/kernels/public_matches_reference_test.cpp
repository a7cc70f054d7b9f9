// The public kernels may run faster routines chosen for the processor; they
// must equal the reference versions byte for byte on every width, including
// the ragged ends of rows that a vector loop leaves over.

#include <gtest/gtest.h>

#include <vector>

#include "pixels/dib_to_bgra.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/yc48_to_bgra.hpp"
#include "pixels/yuy2_to_bgra.hpp"
#include "kernels/kernel_test_support.hpp"
#include "pixels/bgr_to_bottom_up.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

// An odd number of rows gives a flip a middle row that stays in place as well as a pair that
// changes places.
constexpr std::int32_t kHeight = 3;

// The parameter is the frame width. Each test fills a source with noise, runs the public kernel
// and its reference on it, and compares the whole output buffers, row padding included.
class PublicMatchesReference : public testing::TestWithParam<std::int32_t> {
protected:
    std::int32_t Width() const { return GetParam(); }
    // The seed depends on the width alone, so a failure repeats with the same bytes, and two calls
    // with the same stride return the same frame.
    std::vector<std::uint8_t> Frame(std::int64_t stride) const {
        return Noise(static_cast<std::size_t>(stride * kHeight), static_cast<std::uint32_t>(Width()) * 7919u);
    }
    // Both outputs start from the same sentinel, so a byte that just one of the two versions
    // writes makes them differ, unless the written value happens to equal the sentinel.
    std::vector<std::uint8_t> Output(std::int64_t stride) const {
        return Untouched(static_cast<std::size_t>(stride * kHeight));
    }
};

TEST_P(PublicMatchesReference, Yuy2ToBgra) {
    const auto src = Frame(Yuy2Stride(Width()));
    for (Yuy2Range range : {Yuy2Range::Full, Yuy2Range::Compressed}) {
        // The second vector is a copy of the first, which gives each version its own buffer with
        // the same starting content.
        auto fast = Output(BgraStride(Width())), reference = fast;
        ASSERT_TRUE(Yuy2ToBgra(src, fast, Width(), kHeight, range));
        ASSERT_TRUE(Yuy2ToBgraReference(src, reference, Width(), kHeight, range));
        EXPECT_EQ(fast, reference);
    }
}

TEST_P(PublicMatchesReference, Yc48ToBgra) {
    const auto src = Frame(Yc48Stride(Width()));
    auto fast = Output(BgraStride(Width())), reference = fast;
    ASSERT_TRUE(Yc48ToBgra(src, fast, Width(), kHeight));
    ASSERT_TRUE(Yc48ToBgraReference(src, reference, Width(), kHeight));
    EXPECT_EQ(fast, reference);
}

TEST_P(PublicMatchesReference, DibToBgra) {
    // 256 entries of 4 bytes, enough for the largest indexed format. Noise makes a wrong index
    // very likely to show, and the direct-colour formats are handed the same palette.
    const auto palette = Noise(1024, 5);
    for (DibPixelFormat format :
         {DibPixelFormat::Indexed1, DibPixelFormat::Indexed4, DibPixelFormat::Indexed8, DibPixelFormat::Rgb555,
          DibPixelFormat::Rgb565, DibPixelFormat::Argb1555, DibPixelFormat::Rgb24, DibPixelFormat::Rgb32,
          DibPixelFormat::Argb32}) {
        // Formats with the same number of bits per pixel get identical noise, as only the stride
        // and the width shape the frame.
        const auto pixels = Frame(DibStride(DibBitsPerPixel(format), Width()));
        // Both row orders run on the same pixels, so the flipping path is compared as well as the
        // straight one.
        for (bool topDown : {false, true}) {
            const DibSource source{pixels, palette, Width(), kHeight, topDown, format};
            auto fast = Output(BgraStride(Width())), reference = fast;
            ASSERT_TRUE(DibToBgra(source, fast));
            ASSERT_TRUE(DibToBgraReference(source, reference));
            EXPECT_EQ(fast, reference) << static_cast<std::uint32_t>(format) << (topDown ? " top-down" : "");
        }
    }
}

// Source and destination share one stride here. The padding at the end of each row is part of the
// comparison, so both versions must treat it alike.
TEST_P(PublicMatchesReference, BgrToBottomUpBgr) {
    const auto src = Frame(BgrStride(Width()));
    auto fast = Output(BgrStride(Width())), reference = fast;
    ASSERT_TRUE(BgrToBottomUpBgr(src, fast, Width(), kHeight));
    ASSERT_TRUE(BgrToBottomUpBgrReference(src, reference, Width(), kHeight));
    EXPECT_EQ(fast, reference);
}

// Two ranges times three chroma choices make six comparisons for each width. Odd widths leave a
// last pixel without a partner, where the chroma choices need a rule of their own.
TEST_P(PublicMatchesReference, BgrToYuy2) {
    const auto src = Frame(BgrStride(Width()));
    for (Yuy2Range range : {Yuy2Range::Full, Yuy2Range::Compressed}) {
        for (Yuy2Chroma chroma : {Yuy2Chroma::Left, Yuy2Chroma::Right, Yuy2Chroma::Average}) {
            auto fast = Output(Yuy2Stride(Width())), reference = fast;
            ASSERT_TRUE(BgrToYuy2(src, fast, Width(), kHeight, range, chroma));
            ASSERT_TRUE(BgrToYuy2Reference(src, reference, Width(), kHeight, range, chroma));
            EXPECT_EQ(fast, reference);
        }
    }
}

// The output is compared as raw bytes, so the 16-bit components must agree exactly, with no
// tolerance for rounding.
TEST_P(PublicMatchesReference, BgrToYc48) {
    const auto src = Frame(BgrStride(Width()));
    auto fast = Output(Yc48Stride(Width())), reference = fast;
    ASSERT_TRUE(BgrToYc48(src, fast, Width(), kHeight));
    ASSERT_TRUE(BgrToYc48Reference(src, reference, Width(), kHeight));
    EXPECT_EQ(fast, reference);
}

// The widths sit on and beside multiples of 8, 16, 32 and 64, so that block loops end with
// nothing, one element or nearly a whole block left over: 33 is 32 + 1 and 31 is one short. The
// smallest are narrower than a block of 8 pixels, so the code for leftovers may have to do the
// whole row.
INSTANTIATE_TEST_SUITE_P(Widths, PublicMatchesReference,
                         testing::Values(1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 41, 63, 64, 65, 127, 130));

}  // namespace
