// Hf64ToBgra's row for AVX2 (with F16C and FMA, part of the AVX2 set): 8
// pixels a step, each half widened by vcvtph2ps straight from the source and
// taken to its 16-bit value in offset form (unpremultiply_avx2.hpp) by one
// multiply-add, the four channels then parted by a transpose of floats and
// the pixel unpremultiplied as unpremultiply_avx2.hpp does it; the row's
// last pixels by the reference.
//
// Why the 16-bit values are the reference's (half_float_bits.hpp): vcvtph2ps
// widens every half exactly (it ignores MXCSR.DAZ). Under RowFloatMode the
// multiply-add rounds 65535 f + 2^23 once, to the nearest whole number
// (floats from 2^23 on lie 1 apart), which for f in 0..1 is 2^23 plus the
// nearest 16-bit value of f; a tie would need 65535 f + 1/2 whole, which
// happens only for f = 1/2 (65535 is odd), where the even neighbour 32768
// is also the one halves up give. Checked for every half in 0..1 below.
// Anything else is clipped by the rounding's monotony and the
// unpremultiplying: values above 1 and +infinity give at least 2^23 + 65535,
// which the alpha is capped to and the colour meets as min(C, A) = A;
// negatives (-0 aside, which gives 2^23) give less than 2^23, and NaN stays
// NaN, which unpremultiply_avx2.hpp counts as 0.

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/half_float_bits.hpp"
#include "pixels/hf64_to_bgra_rows.hpp"
#include "pixels/unpremultiply_avx2.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

using avx2::kOffset;

constexpr bool OffsetFormIsOneRoundedMultiplyAdd() {
    for (std::uint32_t b = 0; b <= kHalfOne; ++b) {
        // f * 65535 + 2^23 is exact in double (47 bits); the cast rounds it
        // once, to nearest, as the multiply-add does.
        const double f = static_cast<double>(ClippedHalfUnits(static_cast<std::uint16_t>(b))) / (1 << 24);
        const auto fused = static_cast<float>(f * 65535.0 + kOffset);
        if (fused != kOffset + static_cast<float>(HalfToUnorm16(static_cast<std::uint16_t>(b)))) return false;
    }
    return true;
}
static_assert(OffsetFormIsOneRoundedMultiplyAdd());

// Pixels 2k and 2k + 1 (16 bytes at p) as 16-bit values in offset form:
// R G B A of the first in the low 128 bits, of the second in the high.
KESTROM_AVX2_FMA inline __m256 TwoPixels(const std::uint8_t* p) {
    const __m256 f = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    return _mm256_fmadd_ps(f, _mm256_set1_ps(65535.0f), _mm256_set1_ps(kOffset));
}

__m256 LowPairs(__m256 a, __m256 b) {
    return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
}
__m256 HighPairs(__m256 a, __m256 b) {
    return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
}

}  // namespace

KESTROM_AVX2_FMA void Hf64RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    const avx2::RowFloatMode mode;
    // The channels hold pixels 0 2 4 6 | 1 3 5 7; this puts them in order.
    const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const std::uint8_t* p = src + 8 * x;
        const __m256 p01 = TwoPixels(p), p23 = TwoPixels(p + 16), p45 = TwoPixels(p + 32), p67 = TwoPixels(p + 48);
        // R0 R2 G0 G2 | R1 R3 G1 G3 and B0 B2 A0 A2 | B1 B3 A1 A3, then for 4-7.
        const __m256 rg0 = _mm256_unpacklo_ps(p01, p23), ba0 = _mm256_unpackhi_ps(p01, p23);
        const __m256 rg4 = _mm256_unpacklo_ps(p45, p67), ba4 = _mm256_unpackhi_ps(p45, p67);
        const __m256 alpha = _mm256_min_ps(_mm256_set1_ps(kOffset + 65535.0f), HighPairs(ba0, ba4));
        const __m256i bgra = avx2::UnpremultiplyOffsetPlanes(LowPairs(rg0, rg4), HighPairs(rg0, rg4),
                                                             LowPairs(ba0, ba4), alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), _mm256_permutevar8x32_epi32(bgra, inOrder));
    }
    Hf64RowReference(src + 8 * x, dst + 4 * x, width - x);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
