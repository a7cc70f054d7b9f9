#pragma once

// The rule of unpremultiply.hpp for AVX2 rows: 8 pixels at a time, one
// channel per vector, each 16-bit value v held as the float 2^23 + v, the
// "offset form": its bits are 0x4B000000 + v, so a 16-bit lane becomes one by
// an unpack with 0x4B00 (PA64), and a half by one multiply-add rounded to a
// whole number (HF64). Include only from a file built for AVX2; the
// functions that use FMA (part of the AVX2 set, cpu_features.hpp) say so
// with KESTROM_AVX2_FMA.
//
// Why the bytes equal the reference's. The rows run under RowFloatMode
// (round to nearest, every exception masked). For a pixel with alpha
// offset form Ya and a colour's Yc:
// - Visible pixels (A > 128) have Ya = 2^23 + A exactly, so A = Ya - 2^23 and
//   h = floor(A / 2) are computed without rounding. Anything else (Ya at
//   most 2^23 + 128, below 2^23, or NaN) is invisible: its divisor is 0.
// - m = min(Ya, Yc) - 2^23 is min(C, A) exactly where Yc >= 2^23 holds the
//   colour's value (values above A fall to A); below 2^23 (a negative half)
//   it is at most 0; a NaN stays NaN (vminps gives its second operand then).
// - The level is floor(n / A) with n = 255 m + h (unpremultiply.hpp). For
//   0 <= m <= A the multiply-add gives n exactly (below 2^24); n and A are
//   whole floats, and where n / A is not whole the next whole number above
//   it is more than 1 / A > 2^-16 away, while floats below 256 lie at most
//   2^-16 apart, so both floats next to n / A, and so the quotient, lie
//   between floor(n / A) and that whole number: its truncation is
//   floor(n / A). For m <= 0, n <= h < A, and the quotient is below 1.
// - Truncation gives 0-255 for a visible pixel's colour, a value of at most
//   0 for a colour counted 0, and 0x80000000 for NaN and infinities
//   (invisible pixels divide by 0). The signed, then unsigned saturating
//   packs take everything but 0-255 to 0.
// - The alpha level (A + 128) / 257 is the truncation of A * k + 1/2, k the
//   float nearest 1/257, by one multiply-add (checked below for every A).
//   It is 0 for A <= 128, at most 0 for an alpha below 2^23, and 0x80000000
//   for NaN, which the packs take to 0 as well.

#include <immintrin.h>

#include <atomic>
#include <cstdint>

#include "pixels/unpremultiply.hpp"

#if defined(__GNUC__) || defined(__clang__)
#define KESTROM_AVX2_FMA __attribute__((target("fma")))
#else
#define KESTROM_AVX2_FMA
#endif

namespace kestrom::aviutl::plugins::kernels::avx2 {
namespace {

inline constexpr float kOffset = 8388608.0f;  // 2^23
inline constexpr std::uint32_t kOffsetBits = 0x4B000000u;
inline constexpr float kReciprocal257 = 1.0f / 257.0f;

constexpr bool AlphaLevelIsATruncatedMultiplyAdd() {
    for (std::uint32_t a = 0; a <= 65535; ++a) {
        // a * k + 1/2 is exact in double (40 bits); the cast rounds it once,
        // to nearest, as the multiply-add does.
        const auto fused = static_cast<float>(static_cast<double>(a) * kReciprocal257 + 0.5);
        if (static_cast<std::uint32_t>(fused) != Alpha16ToLevel(a)) return false;
    }
    return true;
}
static_assert(AlphaLevelIsATruncatedMultiplyAdd());

// MXCSR for a row: round to nearest, every exception masked, no flushing to
// zero. Invisible pixels divide by 0 and NaN halves reach the arithmetic,
// which a host that unmasks exceptions (as some language runtimes do) must
// not see. The caller's MXCSR, flags included, comes back at the end.
class RowFloatMode {
public:
    RowFloatMode() : _caller(_mm_getcsr()) {
        _mm_setcsr(kRowMxcsr);
        // No load of the row moves above the switch, no store below its end.
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~RowFloatMode() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        _mm_setcsr(_caller);
    }
    RowFloatMode(const RowFloatMode&) = delete;
    RowFloatMode& operator=(const RowFloatMode&) = delete;

private:
    static constexpr unsigned kRowMxcsr = 0x1F80;
    unsigned _caller;
};

// One colour's levels in 32-bit lanes (see above for what they hold).
KESTROM_AVX2_FMA inline __m256i StraightLevels(__m256 colour, __m256 offsetAlpha, __m256 halfAlpha, __m256 divisor) {
    const __m256 covered = _mm256_sub_ps(_mm256_min_ps(offsetAlpha, colour), _mm256_set1_ps(kOffset));
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_fmadd_ps(covered, _mm256_set1_ps(255.0f), halfAlpha), divisor));
}

// 8 pixels' R, G, B, A in offset form to 8 BGRA pixels, pixel k of the
// result from lane k of the channels. The alpha is at most 2^23 + 65535 (or
// below 2^23, or NaN: invisible).
KESTROM_AVX2_FMA inline __m256i UnpremultiplyOffsetPlanes(__m256 r, __m256 g, __m256 b, __m256 a) {
    const __m256 alpha = _mm256_sub_ps(a, _mm256_set1_ps(kOffset));
    const __m256 visible =
        _mm256_cmp_ps(a, _mm256_set1_ps(kOffset + static_cast<float>(kLargestTransparentAlpha16)), _CMP_GT_OQ);
    const __m256 divisor = _mm256_and_ps(alpha, visible);
    const __m256 half = _mm256_round_ps(_mm256_mul_ps(alpha, _mm256_set1_ps(0.5f)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256i blue = StraightLevels(b, a, half, divisor);
    const __m256i green = StraightLevels(g, a, half, divisor);
    const __m256i red = StraightLevels(r, a, half, divisor);
    const __m256i alphaLevel =
        _mm256_cvttps_epi32(_mm256_fmadd_ps(alpha, _mm256_set1_ps(kReciprocal257), _mm256_set1_ps(0.5f)));
    // Per 128 bits: B0-3 G0-3 R0-3 A0-3 as bytes, then each pixel's four together.
    const __m256i planes =
        _mm256_packus_epi16(_mm256_packs_epi32(blue, green), _mm256_packs_epi32(red, alphaLevel));
    const __m256i byPixel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                             0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(planes, byPixel);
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
