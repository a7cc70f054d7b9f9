#pragma once

// simd_sse2_wide.hpp's operations over 256 bits: two 128-bit lanes, each
// working on a unit of its own, and the half conversion of F16C (part of the
// AVX2 set). Include only from a file built for AVX2.

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "pixels/simd_avx2.hpp"

namespace kestrom::aviutl::plugins::kernels::simd {
namespace {

struct Avx2Wide : Avx2 {
    static V SetF(float x) { return Set32(std::bit_cast<int>(x)); }
    static V ToFloat(V a) { return _mm256_castps_si256(_mm256_cvtepi32_ps(a)); }
    static V ToInt(V a) { return _mm256_cvtps_epi32(F(a)); }
    static V ToIntTruncated(V a) { return _mm256_cvttps_epi32(F(a)); }
    static V AddF(V a, V b) { return I(_mm256_add_ps(F(a), F(b))); }
    static V SubF(V a, V b) { return I(_mm256_sub_ps(F(a), F(b))); }
    static V MulF(V a, V b) { return I(_mm256_mul_ps(F(a), F(b))); }
    static V DivF(V a, V b) { return I(_mm256_div_ps(F(a), F(b))); }
    static V MinF(V a, V b) { return I(_mm256_min_ps(F(a), F(b))); }
    static V MaxF(V a, V b) { return I(_mm256_max_ps(F(a), F(b))); }
    static V CmpGeF(V a, V b) { return I(_mm256_cmp_ps(F(a), F(b), _CMP_GE_OQ)); }
    static V CmpLtF(V a, V b) { return I(_mm256_cmp_ps(F(a), F(b), _CMP_LT_OQ)); }
    static V CmpGtF(V a, V b) { return I(_mm256_cmp_ps(F(a), F(b), _CMP_GT_OQ)); }

    static V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    static V CmpGt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
    template <int n> static V SllI32(V a) { return _mm256_slli_epi32(a, n); }
    static V UnpackHi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }

    // 32-bit float lanes to the nearest halves (F16C, rounding fixed in the
    // instruction), in the lanes PackS32 would give their 32-bit values.
    static V FloatsToHalves(V a, V b) {
        const __m128i ha = _mm256_cvtps_ph(F(a), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m128i hb = _mm256_cvtps_ph(F(b), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(ha, hb)), _mm_unpackhi_epi64(ha, hb), 1);
    }

    // Two units of 8 BGR24 pixels, at p and p + 24, as RGBA bytes with alpha
    // 255: d0 holds pixels 0-3 of each unit, d1 pixels 4-7.
    static void LoadBgr24AsRgba(const std::uint8_t* p, V& d0, V& d1) {
        const V a = LoadLanes(p, 24);      // pixels 0-3 at 0, 3, 6, 9
        const V b = LoadLanes(p + 8, 24);  // pixels 4-7 at 4, 7, 10, 13
        const V spreadA = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                                           2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
        const V spreadB = _mm256_setr_epi8(6, 5, 4, -1, 9, 8, 7, -1, 12, 11, 10, -1, 15, 14, 13, -1,  //
                                           6, 5, 4, -1, 9, 8, 7, -1, 12, 11, 10, -1, 15, 14, 13, -1);
        const V opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        d0 = _mm256_or_si256(_mm256_shuffle_epi8(a, spreadA), opaque);
        d1 = _mm256_or_si256(_mm256_shuffle_epi8(b, spreadB), opaque);
    }

    // Two units of 64 bytes, one after the other: lane k of a to d holds the
    // four 16-byte parts of unit k.
    static void StoreQuad(void* p, V a, V b, V c, V d) {
        auto* bytes = static_cast<std::uint8_t*>(p);
        Store(bytes, _mm256_permute2x128_si256(a, b, 0x20));
        Store(bytes + 32, _mm256_permute2x128_si256(c, d, 0x20));
        Store(bytes + 64, _mm256_permute2x128_si256(a, b, 0x31));
        Store(bytes + 96, _mm256_permute2x128_si256(c, d, 0x31));
    }

private:
    static __m256 F(V a) { return _mm256_castsi256_ps(a); }
    static V I(__m256 a) { return _mm256_castps_si256(a); }
};

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels::simd
