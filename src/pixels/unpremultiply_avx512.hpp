#pragma once

// The rule of unpremultiply.hpp for AVX-512 rows: 16 pixels at a time, one
// channel per vector, each value a float holding a whole number 0-65535.
// Include only from a file built for AVX-512.
//
// Why these bytes equal the reference's, for a colour C and an alpha A above
// 128, with m = min(C, A) and h = floor(A / 2):
// - The level is floor(n / A) with n = 255 m + h (unpremultiply.hpp).
// - n < 2^24 and A are whole floats, and the fused multiply-add gives n
//   exactly.
// - The quotient is rounded toward zero by the instruction itself: it lies
//   between floor(n / A), a whole float not above n / A, and n / A, so
//   truncating it gives floor(n / A), whatever rounding mode the caller set.
// - The alpha level is ((A + 128) * 65281) >> 24 (unpremultiply.hpp).
// - Pixels with A <= 128 are masked out of the division, which gives 0 there
//   (and divides nothing by 0), so they come out 0, 0, 0, 0.

// GCC 12 warns inside its own AVX-512 header, whose "undefined" vectors it
// takes for uninitialised ones once inlined here (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstdint>

#include "pixels/unpremultiply.hpp"

namespace kestrom::aviutl::plugins::kernels::avx512 {
namespace {

constexpr int kTowardZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;

// One colour's levels in 32-bit lanes.
inline __m512i StraightLevels(__m512 colour, __m512 alpha, __m512 halfAlpha, __mmask16 visible) {
    const __m512 n = _mm512_fmadd_ps(_mm512_min_ps(colour, alpha), _mm512_set1_ps(255.0f), halfAlpha);
    return _mm512_cvttps_epi32(_mm512_maskz_div_round_ps(visible, n, alpha, kTowardZero));
}

// 16 pixels' R, G, B, A as floats (alpha also as 32-bit integers) to 16 BGRA
// pixels.
inline __m512i UnpremultiplyPlanes(__m512 r, __m512 g, __m512 b, __m512 a, __m512i alpha) {
    const __mmask16 visible =
        _mm512_cmpgt_epu32_mask(alpha, _mm512_set1_epi32(static_cast<int>(kLargestTransparentAlpha16)));
    const __m512 half = _mm512_cvtepi32_ps(_mm512_srli_epi32(alpha, 1));
    const __m512i blue = StraightLevels(b, a, half, visible);
    const __m512i green = StraightLevels(g, a, half, visible);
    const __m512i red = StraightLevels(r, a, half, visible);
    // The level lands in the top byte of the product.
    const __m512i alphaByte = _mm512_and_si512(
        _mm512_mullo_epi32(_mm512_add_epi32(alpha, _mm512_set1_epi32(128)),
                           _mm512_set1_epi32(static_cast<int>(kAlphaLevelMultiplier))),
        _mm512_set1_epi32(static_cast<int>(0xFF000000u)));
    const __m512i blueGreen = _mm512_or_si512(blue, _mm512_slli_epi32(green, 8));
    return _mm512_ternarylogic_epi32(blueGreen, _mm512_slli_epi32(red, 16), alphaByte, 0xFE);  // a | b | c
}

// Word indexes that take channel `channel` (0 R, 1 G, 2 B, 3 A) of 16 pixels
// of 16-bit channels, held in two vectors, into the even words of 32-bit
// lanes (the odd words are masked to 0 by kEvenWords).
struct ChannelIndexes {
    alignas(64) std::int16_t words[32];
};
constexpr ChannelIndexes MakeChannelIndexes(int channel) {
    ChannelIndexes c{};
    for (int i = 0; i < 16; ++i) c.words[2 * i] = static_cast<std::int16_t>(4 * i + channel);
    return c;
}
inline constexpr ChannelIndexes kChannel[4] = {MakeChannelIndexes(0), MakeChannelIndexes(1), MakeChannelIndexes(2),
                                               MakeChannelIndexes(3)};
inline constexpr __mmask32 kEvenWords = 0x55555555u;

// Channel `channel` of the 16 pixels in `first` (0-7) and `second` (8-15)
// as 32-bit lanes.
inline __m512i Channel(__m512i first, __m512i second, int channel) {
    return _mm512_maskz_permutex2var_epi16(kEvenWords, first, _mm512_load_si512(kChannel[channel].words), second);
}

// A row of pixels of 16-bit channels to BGRA, 16 pixels a step: `step`
// takes pixels 0-7 and 8-15 in two vectors to 16 BGRA pixels. The last step
// of the row loads and stores by masks, which touch no byte past the row.
template <typename Step>
void Rgba64Row(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Step step) {
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        _mm512_storeu_si512(dst + 4 * x, step(_mm512_loadu_si512(src + 8 * x), _mm512_loadu_si512(src + 8 * x + 64)));
    }
    if (x == width) return;
    const auto words = static_cast<std::uint32_t>(4 * (width - x));  // below 64
    const auto low = static_cast<__mmask32>(words >= 32 ? 0xFFFFFFFFu : (1u << words) - 1);
    const auto high = static_cast<__mmask32>(words <= 32 ? 0u : (1u << (words - 32)) - 1);
    const __m512i bgra = step(_mm512_maskz_loadu_epi16(low, src + 8 * x), _mm512_maskz_loadu_epi16(high, src + 8 * x + 64));
    _mm512_mask_storeu_epi32(dst + 4 * x, static_cast<__mmask16>((1u << (width - x)) - 1), bgra);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels::avx512
