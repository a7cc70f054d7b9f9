// Hf64ToBgra's row for AVX-512: 16 pixels a step, as pa64_to_bgra_avx512.cpp
// does it, with each half turned into its 16-bit value first.
//
// The halves are clipped in their 16-bit lanes as in hf64_to_bgra_simd.hpp
// (a signed maximum with 0 clears every half with its sign bit set, the
// positive NaNs above 0x7C00 are masked to 0, a signed minimum caps the rest
// at 0x3C00). A clipped half's value f (0 to 1) is converted to a float
// exactly by vcvtph2ps, which ignores MXCSR.DAZ, so subnormal halves keep
// their value. Its 16-bit value is floor(65535 f + 1/2): the fused
// multiply-add, rounded toward zero by the instruction, lies between that
// whole number (below 2^24, so a float) and 65535 f + 1/2 itself, so its
// floor, and its truncation, is the value, in any rounding mode the caller
// set. The pixel is then unpremultiplied as unpremultiply_avx512.hpp does it.

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/half_float_bits.hpp"
#include "pixels/hf64_to_bgra_rows.hpp"
#include "pixels/unpremultiply_avx512.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

__m512i ClipHalves(__m512i h) {
    const __mmask32 nan = _mm512_cmpgt_epi16_mask(h, _mm512_set1_epi16(static_cast<short>(kHalfInfinity)));
    return _mm512_maskz_min_epi16(static_cast<__mmask32>(~nan), _mm512_max_epi16(h, _mm512_setzero_si512()),
                                  _mm512_set1_epi16(static_cast<short>(kHalfOne)));
}

// Word indexes that gather the 16 values of channel c0 into the low half of
// a vector and those of c1 into the high half, from 16 pixels in two vectors.
struct PairIndexes {
    alignas(64) std::int16_t words[32];
};
constexpr PairIndexes MakePairIndexes(int c0, int c1) {
    PairIndexes p{};
    for (int i = 0; i < 16; ++i) {
        p.words[i] = static_cast<std::int16_t>(4 * i + c0);
        p.words[16 + i] = static_cast<std::int16_t>(4 * i + c1);
    }
    return p;
}
constexpr PairIndexes kRedGreen = MakePairIndexes(0, 1);
constexpr PairIndexes kBlueAlpha = MakePairIndexes(2, 3);

__m512i PairOfChannels(__m512i first, __m512i second, const PairIndexes& indexes) {
    return _mm512_permutex2var_epi16(first, _mm512_load_si512(indexes.words), second);
}

// 65535 f + 1/2 rounded toward zero for 16 halves.
__m512 ScaledHalves(__m256i halves) {
    return _mm512_fmadd_round_ps(_mm512_cvtph_ps(halves), _mm512_set1_ps(65535.0f), _mm512_set1_ps(0.5f),
                                 avx512::kTowardZero);
}

__m512 Floor(__m512 x) { return _mm512_roundscale_ps(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }

}  // namespace

void Hf64RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    using namespace avx512;
    Rgba64Row(src, dst, width, [](__m512i first, __m512i second) {
        first = ClipHalves(first);
        second = ClipHalves(second);
        const __m512i redGreen = PairOfChannels(first, second, kRedGreen);
        const __m512i blueAlpha = PairOfChannels(first, second, kBlueAlpha);
        const __m512 alpha = ScaledHalves(_mm512_extracti64x4_epi64(blueAlpha, 1));
        return UnpremultiplyPlanes(Floor(ScaledHalves(_mm512_castsi512_si256(redGreen))),
                                   Floor(ScaledHalves(_mm512_extracti64x4_epi64(redGreen, 1))),
                                   Floor(ScaledHalves(_mm512_castsi512_si256(blueAlpha))), Floor(alpha),
                                   _mm512_cvttps_epi32(alpha));
    });
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
