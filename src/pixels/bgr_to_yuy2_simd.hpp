#pragma once

// The vector row of BgrToYuy2 over the operations of simd_sse2.hpp /
// simd_avx2.hpp. A unit is 8 pixels (24 source bytes, 16 written).
//
// Every numerator of the formulas is a sum of channel bytes (or pair sums)
// times small coefficients plus a constant, which one or two 16-bit
// multiply-adds give exactly in 32 bits; the truncating division by 1000 (or
// 2000) is a shift by 3 (or 4) and the exact division by 125 of
// exact_division.hpp. The numerators are never negative, and the ranges
// checked below keep the shifted values within what both steps take.
//
// Pixels are handled as BGRx in 32-bit lanes: masking gives (B, R) pairs and
// shifting (G, x) pairs, x being multiplied by 0. A pair's chroma source
// (twice one pixel, or the sum of both) fills both of its lanes, and the
// coefficients of U go to the first, those of V to the second, so the
// quotients come out in the order U, V, U, V that YUY2 interleaves with luma.

#include <cstdint>

#include "pixels/exact_division.hpp"
#include "pixels/bgr_to_yuy2_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

struct Yuy2Formula {
    int lumaB, lumaG, lumaR, lumaConstant;  // over 1000
    int uB, uG, uR, uConstant;              // over 2000, of the doubled chroma source
    int vB, vG, vR, vConstant;
};
inline constexpr Yuy2Formula kYuy2Full{114, 587, 299, 500, 500, -331, -169, 256000, -81, -419, 500, 256000};
inline constexpr Yuy2Formula kYuy2Compressed{98, 504, 257, 16500, 439, -291, -148, 257000, -71, -368, 439, 257000};

constexpr bool Yuy2FormulaFits(Yuy2Formula f) {
    using namespace exact;
    return NarrowsSignedForDiv125(LinearSpan3(f.lumaB, f.lumaG, f.lumaR, f.lumaConstant, 255), 3) &&
           NarrowsSignedForDiv125(LinearSpan3(f.uB, f.uG, f.uR, f.uConstant, 510), 4) &&
           NarrowsSignedForDiv125(LinearSpan3(f.vB, f.vG, f.vR, f.vConstant, 510), 4);
}
static_assert(Yuy2FormulaFits(kYuy2Full) && Yuy2FormulaFits(kYuy2Compressed));

// The chroma source of each pair in both of its 32-bit lanes: the sum of
// both pixels, or one pixel (whose doubling the coefficients then carry).
template <class S, Yuy2Chroma chroma>
typename S::V ChromaSource(typename S::V pixels) {
    if constexpr (chroma == Yuy2Chroma::Average) {
        return S::Add16(pixels, S::template Shuffle32<0xB1>(pixels));  // 1 0 3 2
    } else if constexpr (chroma == Yuy2Chroma::Right) {
        return S::template Shuffle32<0xF5>(pixels);  // 1 1 3 3
    } else {
        return S::template Shuffle32<0xA0>(pixels);  // 0 0 2 2
    }
}

// Sets short of vector slots rather than multiply-adds (S::kConstantsInMultiplyAdds)
// fill the unused second word of every (G, x) lane with kConstantWord, so
// that the multiply-add of G adds the numerator's constant too:
// kConstantWord times constant / kConstantWord (twice the word for the
// chroma of an average, which adds two lanes). One OR a load replaces an add
// a numerator.
inline constexpr int kConstantWord = 20;

constexpr bool ConstantsSplit(const Yuy2Formula& f) {
    return f.lumaConstant % kConstantWord == 0 && f.uConstant % (2 * kConstantWord) == 0 &&
           f.vConstant % (2 * kConstantWord) == 0;
}
static_assert(ConstantsSplit(kYuy2Full) && ConstantsSplit(kYuy2Compressed));

template <class S, Yuy2Chroma chroma, const Yuy2Formula& f>
void BgrToYuy2Step(const std::uint8_t* src, std::uint8_t* dst) {
    using V = typename S::V;
    constexpr bool kWord = requires { S::kConstantsInMultiplyAdds; };
    V br0, gx0, br1, gx1;
    S::LoadBgr24Pairs(src, br0, gx0, br1, gx1);
    if constexpr (kWord) {
        const V word = S::Set16Pair(0, kConstantWord);
        gx0 = S::Or(gx0, word), gx1 = S::Or(gx1, word);
    }

    const V lumaBR = S::Set16Pair(f.lumaB, f.lumaR);
    const V lumaG = S::Set16Pair(f.lumaG, kWord ? f.lumaConstant / kConstantWord : 0);
    const V lumaConstant = S::Set32(f.lumaConstant);
    const auto luma = [&](V br, V gx) {
        if constexpr (kWord) return S::template SraI32<3>(S::Add32(S::MAdd16(br, lumaBR), S::MAdd16(gx, lumaG)));
        return S::template SraI32<3>(S::MAddAcc(S::MAddAcc(lumaConstant, br, lumaBR), gx, lumaG));
    };
    const V y = exact::DivideBy125<S>(S::PackS32(luma(br0, gx0), luma(br1, gx1)));

    constexpr int m = chroma == Yuy2Chroma::Average ? 1 : 2;
    constexpr int wordSum = kWord ? (chroma == Yuy2Chroma::Average ? 2 : 1) * kConstantWord : 0;
    const V chromaBR = S::Set16x8(m * f.uB, m * f.uR, m * f.vB, m * f.vR, m * f.uB, m * f.uR, m * f.vB, m * f.vR);
    const int uK = kWord ? f.uConstant / wordSum : 0, vK = kWord ? f.vConstant / wordSum : 0;
    const V chromaG = S::Set16x8(m * f.uG, uK, m * f.vG, vK, m * f.uG, uK, m * f.vG, vK);
    const V chromaConstant = S::Set32x4(f.uConstant, f.vConstant, f.uConstant, f.vConstant);
    const auto uv = [&](V br, V gx) {
        if constexpr (kWord) {
            return S::template SraI32<4>(S::Add32(S::MAdd16(ChromaSource<S, chroma>(br), chromaBR),
                                                 S::MAdd16(ChromaSource<S, chroma>(gx), chromaG)));
        }
        const V n = S::MAddAcc(S::MAddAcc(chromaConstant, ChromaSource<S, chroma>(br), chromaBR),
                               ChromaSource<S, chroma>(gx), chromaG);
        return S::template SraI32<4>(n);
    };
    const V c = exact::DivideBy125<S>(S::PackS32(uv(br0, gx0), uv(br1, gx1)));
    S::Store(dst, S::Or(y, S::template SllI16<8>(c)));
}

template <class S, Yuy2Chroma chroma, const Yuy2Formula& f>
std::int32_t BgrToYuy2Steps(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    constexpr std::int32_t kStepPixels = 8 * S::kLanes;
    std::int32_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) BgrToYuy2Step<S, chroma, f>(src + 3 * x, dst + 2 * x);
    return x;
}

template <class S, const Yuy2Formula& f>
std::int32_t BgrToYuy2Steps(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Chroma chroma) {
    switch (chroma) {
        case Yuy2Chroma::Right: return BgrToYuy2Steps<S, Yuy2Chroma::Right, f>(src, dst, width);
        case Yuy2Chroma::Average: return BgrToYuy2Steps<S, Yuy2Chroma::Average, f>(src, dst, width);
        case Yuy2Chroma::Left: break;
    }
    return BgrToYuy2Steps<S, Yuy2Chroma::Left, f>(src, dst, width);
}

template <class S>
void BgrToYuy2RowSimd(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range,
                      Yuy2Chroma chroma) {
    const std::int32_t x = range == Yuy2Range::Compressed ? BgrToYuy2Steps<S, kYuy2Compressed>(src, dst, width, chroma)
                                                          : BgrToYuy2Steps<S, kYuy2Full>(src, dst, width, chroma);
    BgrToYuy2RowReference(src + 3 * x, dst + 2 * x, width - x, range, chroma);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
