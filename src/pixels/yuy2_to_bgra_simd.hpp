#pragma once

// The vector row of Yuy2ToBgra, written once over the operations of
// simd_sse2.hpp / simd_avx2.hpp and built once per instruction set. It gives
// exactly the reference's bytes: every truncating division by 1000 of the
// formulas is replaced by integer steps proven equal over the values that
// can occur (the static_asserts below and exact_division.hpp), and the clamps
// fall out of saturating packs.
//
// A unit is 8 pixels (4 pairs, 16 source bytes); a step converts two units
// per 128-bit lane. The rest of a row, the last pair of an odd width among
// it, goes to the reference.
//
// `Gather` is the instruction set's way of spreading a unit's pairs over its
// pixels (see Yuy2StepCompressed).

#include <cstdint>

#include "pixels/exact_division.hpp"
#include "pixels/yuy2_to_bgra_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// --- Full range -------------------------------------------------------------
//
// R = Y + floor((701v + 500) / 1000) with v = 2V - 255, and alike for G and
// B: luma enters whole, so each pair needs one chroma term per colour, and
// clamping Y + term equals clamping the reference's truncated quotient (both
// are <= 0 whenever the numerator is negative). As functions of the bytes:
//   B term floor((1772U - 225430) / 1000), R term floor((1402V - 178255) / 1000),
//   G term floor((-344U - 714V + 135395) / 1000).
// Every term is computed plus kFullBias, taken off luma once.
inline constexpr int kFullBias = 231;

constexpr std::int64_t FullTermB(std::int64_t u) { return exact::FloorDiv(1772 * u - 225430, 1000); }
constexpr std::int64_t FullTermR(std::int64_t v) { return exact::FloorDiv(1402 * v - 178255, 1000); }

// B and R depend on one byte each (U in even 16-bit lanes, V in odd ones),
// and for those 256 values a 16-bit multiply-high gives the term exactly:
// term + kFullBias = (scale * x + offset) * multiplier >> 16.
struct ByteTerm {
    int scale, offset, multiplier;
};
inline constexpr ByteTerm kFullB{7, 22, 16590};
inline constexpr ByteTerm kFullR{8, 301, 11485};

constexpr bool ByteTermExact(ByteTerm t, std::int64_t (*term)(std::int64_t)) {
    for (std::int64_t x = 0; x < 256; ++x) {
        const std::int64_t z = t.scale * x + t.offset;
        if (z > 65535 || ((z * t.multiplier) >> 16) != term(x) + kFullBias) return false;
    }
    return true;
}
static_assert(ByteTermExact(kFullB, &FullTermB), "the full-range blue term must be exact for every U");
static_assert(ByteTermExact(kFullR, &FullTermR), "the full-range red term must be exact for every V");

// G needs both bytes: its numerator is computed in 32 bits, narrowed as
// floor(n / 8) + 125 * kFullBias (which must stay in what the multiply-high
// divides exactly) and divided by 125.
static_assert(exact::NarrowsForDiv125(exact::LinearSpan(-344, -714, 135395), 3, 125 * kFullBias));

// Stores the B, G, R words of a step's two loads (b0, g0, r0 for the first,
// 8 pixels per 128-bit lane in order; b1, g1, r1 for the second) as BGRA,
// each clamped to a byte by a saturating pack. Sets with a byte permute over
// two registers (StoreBgraUnits) put each load's bytes in place with it;
// the others pack both loads' words together and interleave the bytes.
template <class S>
void StoreBgra(std::uint8_t* dst, typename S::V b0, typename S::V g0, typename S::V r0, typename S::V b1,
               typename S::V g1, typename S::V r1) {
    using V = typename S::V;
    if constexpr (requires { S::StoreBgraUnits(dst, b0, g0, r0); }) {
        S::StoreBgraUnits(dst, b0, g0, r0);
        S::StoreBgraUnits(dst + 32 * S::kLanes, b1, g1, r1);
    } else {
        const V b = S::PackUS16(b0, b1), g = S::PackUS16(g0, g1), r = S::PackUS16(r0, r1);
        const V alpha = S::Set8(-1);
        const V bgLow = S::UnpackLo8(b, g), bgHigh = S::UnpackHi8(b, g);
        const V raLow = S::UnpackLo8(r, alpha), raHigh = S::UnpackHi8(r, alpha);
        S::StorePair(dst, S::UnpackLo16(bgLow, raLow), S::UnpackHi16(bgLow, raLow));
        S::StorePair(dst + 32 * S::kLanes, S::UnpackLo16(bgHigh, raHigh), S::UnpackHi16(bgHigh, raHigh));
    }
}

template <class S>
void Yuy2StepFull(const std::uint8_t* src, std::uint8_t* dst) {
    using V = typename S::V;
    const V x0 = S::Load(src), x1 = S::Load(src + 16 * S::kLanes);
    const V lowBytes = S::Set16(0x00FF);
    const V bias = S::Set16(kFullBias);
    const V y0 = S::Sub16(S::And(x0, lowBytes), bias), y1 = S::Sub16(S::And(x1, lowBytes), bias);
    const V c0 = S::template SrlI16<8>(x0), c1 = S::template SrlI16<8>(x1);  // U, V per pair

    // Blue in the even lanes, red in the odd ones.
    const V scale = S::Set16Pair(kFullB.scale, kFullR.scale);
    const V offset = S::Set16Pair(kFullB.offset, kFullR.offset);
    const V multiplier = S::Set16Pair(kFullB.multiplier, kFullR.multiplier);
    const V br0 = S::MulHiU16(S::Add16(S::MulLo16(c0, scale), offset), multiplier);
    const V br1 = S::MulHiU16(S::Add16(S::MulLo16(c1, scale), offset), multiplier);

    const V greenCoefficients = S::Set16Pair(-344, -714);
    const V greenOffset = S::Set32(135395 + 8 * (125 * kFullBias + S::kNarrowUnsignedBias));
    const V n0 = S::template SraI32<3>(S::MAddAcc(greenOffset, c0, greenCoefficients));
    const V n1 = S::template SraI32<3>(S::MAddAcc(greenOffset, c1, greenCoefficients));
    const V green = exact::DivideBy125<S>(S::NarrowUnsigned(n0, n1));  // unit 0's pairs, then unit 1's

    // Each pair's term serves both of its pixels.
    StoreBgra<S>(dst, S::Add16(y0, S::DupEven16(br0)), S::Add16(y0, S::UnpackLo16(green, green)),
                 S::Add16(y0, S::DupOdd16(br0)), S::Add16(y1, S::DupEven16(br1)),
                 S::Add16(y1, S::UnpackHi16(green, green)), S::Add16(y1, S::DupOdd16(br1)));
}

// --- Compressed range -------------------------------------------------------
//
// Luma is not whole here (1164 per 1000), so every pixel has a numerator of
// its own: 1164Y - 18124 plus its pair's chroma part (B 2018U - 258304,
// G -391U - 813V + 154112, R 1596V - 204288). One multiply-add of the pixel's
// (Y, U) or (Y, V) gives it in 32 bits. floor(n / 8) is narrowed with
// negatives to 0 and large values saturated, and divided by 125: below
// n = 255000 nothing saturates and the quotient is exact; above it the
// quotient is at least 255 and the byte pack clamps it, as the reference's
// clamp does; a negative n gives 0 either way.
static_assert(255000 / 8 / 125 == 255 && 255000 / 8 <= 32767 && 32767 <= exact::kDiv125Limit);

// The pixel's numerator from its 32-bit lane of (Y, U) and (Y, V) pairs.
template <class S>
typename S::V CompressedQuotients(typename S::V na, typename S::V nb) {
    return exact::DivideBy125<S>(S::NarrowClampLow(S::template SraI32<3>(na), S::template SraI32<3>(nb)));
}

template <class S, class Gather>
typename S::V CompressedChannel(typename S::V x, typename S::V kU, typename S::V kV, int constant) {
    using V = typename S::V;
    const V k = S::Set32(constant);
    // Multiply-adds and adds apart, not MAddAcc: measured faster here, as
    // the accumulating form chains each numerator's steps.
    const auto numerator = [&](V yu, V yv) { return S::Add32(S::Add32(S::MAdd16(yu, kU), S::MAdd16(yv, kV)), k); };
    return CompressedQuotients<S>(numerator(Gather::template LumaU<0>(x), Gather::template LumaV<0>(x)),
                                  numerator(Gather::template LumaU<1>(x), Gather::template LumaV<1>(x)));
}

template <class S, class Gather, bool fromU, int half>
typename S::V LumaChromaPairs(typename S::V x) {
    if constexpr (fromU) {
        return Gather::template LumaU<half>(x);
    } else {
        return Gather::template LumaV<half>(x);
    }
}

// The colours with one chroma byte need one multiply-add only.
template <class S, class Gather, bool fromU>
typename S::V CompressedChannel(typename S::V x, typename S::V coefficients, int constant) {
    using V = typename S::V;
    const V k = S::Set32(constant);
    return CompressedQuotients<S>(S::Add32(S::MAdd16(LumaChromaPairs<S, Gather, fromU, 0>(x), coefficients), k),
                                  S::Add32(S::MAdd16(LumaChromaPairs<S, Gather, fromU, 1>(x), coefficients), k));
}

// Where multiply-adds are scarcer than adds (Gather::kGreenFromRed), green's
// numerator is red's without its constant plus a term of the pair:
// 1164Y - 391U - 813V + k = (1164Y + 1596V) + (-391U - 2409V + k), the
// pair's term one multiply-add of its (U, V) lane, spread over its pixels.
template <class S, class Gather>
void RedAndGreenCompressed(typename S::V x, typename S::V& red, typename S::V& green) {
    using V = typename S::V;
    const V redCoefficients = S::Set16Pair(1164, 1596);
    const V n0 = S::MAdd16(Gather::template LumaV<0>(x), redCoefficients);
    const V n1 = S::MAdd16(Gather::template LumaV<1>(x), redCoefficients);
    const V redConstant = S::Set32(-18124 - 204288);
    red = CompressedQuotients<S>(S::Add32(n0, redConstant), S::Add32(n1, redConstant));
    const V pairTerm =
        S::Add32(S::MAdd16(S::template SrlI16<8>(x), S::Set16Pair(-391, -2409)), S::Set32(-18124 + 154112));
    green = CompressedQuotients<S>(S::Add32(n0, S::template Shuffle32<0x50>(pairTerm)),   // pairs 0 0 1 1
                                   S::Add32(n1, S::template Shuffle32<0xFA>(pairTerm)));  // pairs 2 2 3 3
}

template <class S, class Gather>
void Yuy2StepCompressed(const std::uint8_t* src, std::uint8_t* dst) {
    using V = typename S::V;
    const V x0 = S::Load(src), x1 = S::Load(src + 16 * S::kLanes);
    const V blue = S::Set16Pair(1164, 2018), red = S::Set16Pair(1164, 1596);
    const V greenU = S::Set16Pair(1164, -391), greenV = S::Set16Pair(0, -813);
    const auto channelB = [&](V x) { return CompressedChannel<S, Gather, true>(x, blue, -18124 - 258304); };
    if constexpr (requires { Gather::kGreenFromRed; }) {
        V r0, g0, r1, g1;
        RedAndGreenCompressed<S, Gather>(x0, r0, g0);
        RedAndGreenCompressed<S, Gather>(x1, r1, g1);
        StoreBgra<S>(dst, channelB(x0), g0, r0, channelB(x1), g1, r1);
    } else {
        const auto channelR = [&](V x) { return CompressedChannel<S, Gather, false>(x, red, -18124 - 204288); };
        const auto channelG = [&](V x) { return CompressedChannel<S, Gather>(x, greenU, greenV, -18124 + 154112); };
        StoreBgra<S>(dst, channelB(x0), channelG(x0), channelR(x0), channelB(x1), channelG(x1), channelR(x1));
    }
}

template <class S, class Gather>
void Yuy2RowSimd(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range) {
    constexpr std::int32_t kStepPixels = 16 * S::kLanes;
    std::int32_t x = 0;
    if (range == Yuy2Range::Compressed) {
        for (; x + kStepPixels <= width; x += kStepPixels) Yuy2StepCompressed<S, Gather>(src + 2 * x, dst + 4 * x);
    } else {
        for (; x + kStepPixels <= width; x += kStepPixels) Yuy2StepFull<S>(src + 2 * x, dst + 4 * x);
    }
    Yuy2RowReference(src + 2 * x, dst + 4 * x, width - x, range);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
