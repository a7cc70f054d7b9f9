#pragma once

// The vector row of BgrToYc48 over the operations of simd_sse2.hpp /
// simd_avx2.hpp. A unit is 8 pixels (24 source bytes, 48 written).
//
// Each of the nine terms is floor((k * X + c) / 1024) of one 8-bit channel X,
// shifted on its own as the reference shifts it. With an offset o for which
// k * o - c is a multiple of 1024, the term is floor(k * (X + o) / 1024) - K,
// and that is exactly the signed 16-bit multiply-high of 32 * (X + o) and
// 2 * k. The offsets are checked below for all 256 values.
//
// The three channels are taken apart by selecting 16-bit lanes from the
// unit's three registers of widened bytes, which leaves the pixels in the
// order 0 3 6 1 4 7 2 5; the results are put back together the same way, so
// that order never needs undoing.

#include <cstdint>

#include "pixels/exact_division.hpp"
#include "pixels/bgr_to_yc48_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

struct Yc48Term {
    int k, c;    // floor((k * X + c) / 1024)
    int offset;  // o
    int bias;    // K = (k * o - c) / 1024
};

inline constexpr Yc48Term kYFromR{4918, 354, 419, 2012}, kYFromG{9655, 585, -1, -10}, kYFromB{1875, 523, -151, -277};
inline constexpr Yc48Term kCbFromR{-2775, 240, -144, 390}, kCbFromG{-5449, 515, -235, 1250}, kCbFromB{8224, 256, 8, 64};
inline constexpr Yc48Term kCrFromR{8224, 256, 8, 64}, kCrFromG{-6887, 110, -98, 659}, kCrFromB{-1337, 646, -182, 237};

constexpr bool Yc48TermExact(Yc48Term t) {
    for (std::int64_t x = 0; x < 256; ++x) {
        const std::int64_t a = 32 * (x + t.offset);
        if (a < -32768 || a > 32767) return false;
        const std::int64_t high = exact::FloorDiv(a * 2 * t.k, 65536);
        if (high - t.bias != exact::FloorDiv(t.k * x + t.c, 1024)) return false;
    }
    return true;
}
static_assert(Yc48TermExact(kYFromR) && Yc48TermExact(kYFromG) && Yc48TermExact(kYFromB));
static_assert(Yc48TermExact(kCbFromR) && Yc48TermExact(kCbFromG) && Yc48TermExact(kCbFromB));
static_assert(Yc48TermExact(kCrFromR) && Yc48TermExact(kCrFromG) && Yc48TermExact(kCrFromB));

template <class S, Yc48Term t>
typename S::V Yc48TermHigh(typename S::V x32) {
    return S::MulHi16(S::Add16(x32, S::template Const16<32 * t.offset>()), S::template Const16<2 * t.k>());
}

template <class S, Yc48Term fromR, Yc48Term fromG, Yc48Term fromB>
typename S::V Yc48Value(typename S::V r32, typename S::V g32, typename S::V b32) {
    const auto sum = S::Add16(S::Add16(Yc48TermHigh<S, fromR>(r32), Yc48TermHigh<S, fromG>(g32)),
                              Yc48TermHigh<S, fromB>(b32));
    return S::Sub16(sum, S::template Const16<fromR.bias + fromG.bias + fromB.bias>());
}

template <class S>
void BgrToYc48Step(const std::uint8_t* src, std::uint8_t* dst) {
    using V = typename S::V;
    const V zero = S::Zero();
    const V head = S::LoadLanes(src, 24), tail = S::LoadLanes(src + 8, 24);
    // w0 = B0 G0 R0 B1 G1 R1 B2 G2, w1 = R2 B3 ... B5, w2 = G5 R5 ... R7.
    const V w0 = S::UnpackLo8(head, zero), w1 = S::UnpackHi8(head, zero), w2 = S::UnpackHi8(tail, zero);
    const V b = S::template Select3<0x49, 0x92>(w0, w1, w2);                                // 0 3 6 1 4 7 2 5
    const V g = S::RotateDown16(S::template Select3<0x92, 0x24>(w0, w1, w2));              // from 5 0 3 6 1 4 7 2
    const V r = S::template Shuffle32<0x39>(S::template Select3<0x24, 0x49>(w0, w1, w2));  // from 2 5 0 3 6 1 4 7
    const V r32 = S::template SllI16<5>(r), g32 = S::template SllI16<5>(g), b32 = S::template SllI16<5>(b);

    const V y = Yc48Value<S, kYFromR, kYFromG, kYFromB>(r32, g32, b32);
    // Cb and Cr moved to the lanes the interleave takes them from (the orders
    // 5 0 3 6 1 4 7 2 and 2 5 0 3 6 1 4 7).
    const V cb = S::RotateUp16(Yc48Value<S, kCbFromR, kCbFromG, kCbFromB>(r32, g32, b32));
    const V cr = S::template Shuffle32<0x93>(Yc48Value<S, kCrFromR, kCrFromG, kCrFromB>(r32, g32, b32));
    S::StoreTriple(dst, S::template Select3<0x49, 0x92>(y, cb, cr), S::template Select3<0x92, 0x24>(y, cb, cr),
                   S::template Select3<0x24, 0x49>(y, cb, cr));
}

template <class S>
void BgrToYc48RowSimd(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    constexpr std::int32_t kStepPixels = 8 * S::kLanes;
    std::int32_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) BgrToYc48Step<S>(src + 3 * x, dst + 6 * x);
    BgrToYc48RowReference(src + 3 * x, dst + 6 * x, width - x);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
