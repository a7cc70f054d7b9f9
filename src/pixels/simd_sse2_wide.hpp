#pragma once

// What the conversions of 16-bit channels (PA64, HF64) and of samples need
// beyond simd_sse2.hpp: single-precision lanes (carried in the integer
// vector type, so that the kernels see one type), more 32-bit operations,
// and the loads and stores of their pixel sizes. Same names over 256 bits
// in simd_avx2_wide.hpp. Include only from a file built for SSE2; internal
// linkage throughout, as in simd_sse2.hpp.

#include <emmintrin.h>

#include <bit>
#include <cstdint>

#include "pixels/simd_sse2.hpp"

namespace kestrom::aviutl::plugins::kernels::simd {
namespace {

struct Sse2Wide : Sse2 {
    static V SetF(float x) { return Set32(std::bit_cast<int>(x)); }
    static V ToFloat(V a) { return _mm_castps_si128(_mm_cvtepi32_ps(a)); }
    // Rounded by the current rounding mode (nearest unless a caller changed it).
    static V ToInt(V a) { return _mm_cvtps_epi32(F(a)); }
    static V ToIntTruncated(V a) { return _mm_cvttps_epi32(F(a)); }
    static V AddF(V a, V b) { return I(_mm_add_ps(F(a), F(b))); }
    static V SubF(V a, V b) { return I(_mm_sub_ps(F(a), F(b))); }
    static V MulF(V a, V b) { return I(_mm_mul_ps(F(a), F(b))); }
    static V DivF(V a, V b) { return I(_mm_div_ps(F(a), F(b))); }
    static V MinF(V a, V b) { return I(_mm_min_ps(F(a), F(b))); }
    static V MaxF(V a, V b) { return I(_mm_max_ps(F(a), F(b))); }
    // All ones where true.
    static V CmpGeF(V a, V b) { return I(_mm_cmpge_ps(F(a), F(b))); }
    static V CmpLtF(V a, V b) { return I(_mm_cmplt_ps(F(a), F(b))); }
    static V CmpGtF(V a, V b) { return I(_mm_cmpgt_ps(F(a), F(b))); }

    static V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
    static V CmpGt32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
    static V CmpGt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static V Min16(V a, V b) { return _mm_min_epi16(a, b); }
    // ~a & b.
    static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
    template <int n> static V SllI32(V a) { return _mm_slli_epi32(a, n); }
    static V UnpackHi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }

    // One unit of 8 BGR24 pixels (24 bytes, read exactly) as RGBA bytes with
    // alpha 255: pixels 0-3 and 4-7.
    static void LoadBgr24AsRgba(const std::uint8_t* p, V& d0, V& d1) {
        LoadBgr24(p, d0, d1);
        d0 = SwapRedBlueOpaque(d0);
        d1 = SwapRedBlueOpaque(d1);
    }

    // A unit of 64 bytes: a to d hold its four 16-byte parts.
    static void StoreQuad(void* p, V a, V b, V c, V d) {
        auto* bytes = static_cast<std::uint8_t*>(p);
        Store(bytes, a);
        Store(bytes + 16, b);
        Store(bytes + 32, c);
        Store(bytes + 48, d);
    }

private:
    static __m128 F(V a) { return _mm_castsi128_ps(a); }
    static V I(__m128 a) { return _mm_castps_si128(a); }

    static V SwapRedBlueOpaque(V bgrx) {
        const V green = _mm_and_si128(bgrx, _mm_set1_epi32(0x0000FF00));
        const V red = _mm_and_si128(_mm_srli_epi32(bgrx, 16), _mm_set1_epi32(0xFF));
        const V blue = _mm_and_si128(_mm_slli_epi32(bgrx, 16), _mm_set1_epi32(0x00FF0000));
        return _mm_or_si128(_mm_or_si128(green, red), _mm_or_si128(blue, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
    }
};

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels::simd
