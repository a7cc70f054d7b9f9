// Hf64ToBgra's row for AVX2 (with F16C, part of the AVX2 set): 8 pixels a
// step, as pa64_to_bgra_avx2.cpp does it, with each half turned into its
// 16-bit value first; the row's last pixels by the reference.
//
// The halves are clipped in their 16-bit lanes as hf64_to_bgra_simd.hpp
// does it, and a clipped half's value f (0 to 1) is converted to a float
// exactly by vcvtph2ps (which ignores MXCSR.DAZ). Its 16-bit value
// floor(65535 f + 1/2) is found without any rounding, so in every rounding
// mode: F = 65536 f and G = F + 1/2 are exact (G spans at most 24 bits: F
// keeps the half's 11 significant bits, from at most 2^16 down to no less
// than 2^-8); I = floor(G) by an explicit rounding, and G - I is exact;
// 65535 f + 1/2 = I + (G - I) - f with G - I in [0, 1) and f in [0, 1], so
// the value is I, less 1 where G - I < f. The pixel is then unpremultiplied
// as unpremultiply_avx2.hpp does it.

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/hf64_to_bgra_rows.hpp"
#include "pixels/hf64_to_bgra_simd.hpp"
#include "pixels/simd_avx2_wide.hpp"
#include "pixels/unpremultiply_avx2.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// The 16-bit values of 8 clipped halves, as floats.
__m256 HalvesToUnorm16(__m128i halves) {
    const __m256 f = _mm256_cvtph_ps(halves);
    const __m256 g = _mm256_add_ps(_mm256_mul_ps(f, _mm256_set1_ps(65536.0f)), _mm256_set1_ps(0.5f));
    const __m256 whole = _mm256_round_ps(g, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256 below = _mm256_cmp_ps(_mm256_sub_ps(g, whole), f, _CMP_LT_OQ);
    return _mm256_sub_ps(whole, _mm256_and_ps(below, _mm256_set1_ps(1.0f)));
}

}  // namespace

void Hf64RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    using namespace avx2;
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i first, second, redGreen, blueAlpha;
        LoadByChannel(src + 8 * x, first, second);
        Quads(ClipHalves<simd::Avx2Wide>(first), ClipHalves<simd::Avx2Wide>(second), redGreen, blueAlpha);
        // The 8 values of each channel in 128 bits: R | G and B | A.
        redGreen = _mm256_permute4x64_epi64(redGreen, 0xD8);
        blueAlpha = _mm256_permute4x64_epi64(blueAlpha, 0xD8);
        const __m256 alpha = HalvesToUnorm16(_mm256_extracti128_si256(blueAlpha, 1));
        const __m256i bgra = UnpremultiplyPlanes(HalvesToUnorm16(_mm256_castsi256_si128(redGreen)),
                                                 HalvesToUnorm16(_mm256_extracti128_si256(redGreen, 1)),
                                                 HalvesToUnorm16(_mm256_castsi256_si128(blueAlpha)), alpha,
                                                 _mm256_cvttps_epi32(alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), bgra);
    }
    Hf64RowReference(src + 8 * x, dst + 4 * x, width - x);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
