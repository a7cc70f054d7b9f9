#pragma once

// The rule of unpremultiply.hpp for AVX2 rows: 8 pixels at a time, one
// channel per vector, each value a float holding a whole number 0-65535.
// Include only from a file built for AVX2.
//
// Each level is floor(n / A) with n = 255 min(C, A) + floor(A / 2), and the
// alpha level the top byte of a product (both in unpremultiply.hpp).
// Here the quotient is rounded by whatever mode the caller set, and its
// truncation is floor(n / A) in every mode: n and A (above 128, below 2^16)
// are whole floats, computed without rounding; where n / A is not whole,
// the next whole number above it is more than 1 / A > 2^-16 away, while
// floats below 256 lie at most 2^-16 apart, so both floats next to n / A,
// and so the quotient, lie between floor(n / A) and that whole number.
// Pixels with A <= 128 divide by at least 1 and are cleared at the end.

#include <immintrin.h>

#include <cstdint>

#include "pixels/unpremultiply.hpp"

namespace kestrom::aviutl::plugins::kernels::avx2 {
namespace {

// One colour's levels in 32-bit lanes.
inline __m256i StraightLevels(__m256 colour, __m256 alpha, __m256 divisor, __m256 halfAlpha) {
    const __m256 n = _mm256_add_ps(_mm256_mul_ps(_mm256_min_ps(colour, alpha), _mm256_set1_ps(255.0f)), halfAlpha);
    return _mm256_cvttps_epi32(_mm256_div_ps(n, divisor));
}

// 8 pixels' R, G, B, A as floats (alpha also as 32-bit integers) to 8 BGRA
// pixels.
inline __m256i UnpremultiplyPlanes(__m256 r, __m256 g, __m256 b, __m256 a, __m256i alpha) {
    const __m256i visible =
        _mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(static_cast<int>(kLargestTransparentAlpha16)));
    const __m256 divisor = _mm256_max_ps(a, _mm256_set1_ps(1.0f));
    const __m256 half = _mm256_cvtepi32_ps(_mm256_srli_epi32(alpha, 1));
    const __m256i blue = StraightLevels(b, a, divisor, half);
    const __m256i green = StraightLevels(g, a, divisor, half);
    const __m256i red = StraightLevels(r, a, divisor, half);
    const __m256i alphaByte = _mm256_and_si256(
        _mm256_mullo_epi32(_mm256_add_epi32(alpha, _mm256_set1_epi32(128)),
                           _mm256_set1_epi32(static_cast<int>(kAlphaLevelMultiplier))),
        _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    const __m256i colours = _mm256_or_si256(_mm256_or_si256(blue, _mm256_slli_epi32(green, 8)),
                                            _mm256_slli_epi32(red, 16));
    return _mm256_or_si256(_mm256_and_si256(colours, visible), alphaByte);
}

// 8 pixels of 16-bit channels (64 bytes at p), each lane's two pixels as
// R R G G B B A A: pixels 0-1 and 4-5 in `first`, 2-3 and 6-7 in `second`.
inline void LoadByChannel(const std::uint8_t* p, __m256i& first, __m256i& second) {
    const auto load = [p](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
    const __m256i byChannel = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,  //
                                               0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    first = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(load(0)), load(32), 1), byChannel);
    second = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(load(16)), load(48), 1), byChannel);
}

// Those as 16-bit values per channel, pixels 0-3 in the low 128 bits and 4-7
// in the high: R0-3 G0-3 | R4-7 G4-7 and B0-3 A0-3 | B4-7 A4-7.
inline void Quads(__m256i first, __m256i second, __m256i& redGreen, __m256i& blueAlpha) {
    redGreen = _mm256_unpacklo_epi32(first, second);
    blueAlpha = _mm256_unpackhi_epi32(first, second);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels::avx2
