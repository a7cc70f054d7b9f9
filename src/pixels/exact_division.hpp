#pragma once

// Integer division by constants as the vector kernels do it, with the
// proofs that it is exact beside the constants.
//
// The conversions divide by 1000 or 2000 with truncation. A vector kernel
// computes the numerator n exactly in 32 bits, shifts it right by 3 (or 4),
// which is floor(n / 8) (or / 16), narrows it to 16 bits, and divides that by
// 125 with a 16-bit multiply-high: floor(floor(n / 8) / 125) is
// floor(n / 1000). The multiply-high is exact only below a limit, so each
// kernel states the range its values stay in and checks it here at compile
// time.

#include <cstdint>

namespace kestrom::aviutl::plugins::kernels::exact {

// floor(x / 125) as (x * kDiv125Multiplier) >> (16 + kDiv125Shift): the high
// 16 bits of the product, shifted right by kDiv125Shift.
inline constexpr int kDiv125Multiplier = 33555;  // ceil(2^22 / 125)
inline constexpr int kDiv125Shift = 6;
inline constexpr std::int32_t kDiv125Limit = 59123;  // largest x for which it holds

constexpr bool Div125HoldsUpTo(std::int32_t limit) {
    for (std::int32_t x = 0; x <= limit; ++x) {
        const std::int64_t product = static_cast<std::int64_t>(x) * kDiv125Multiplier;
        if ((product >> (16 + kDiv125Shift)) != x / 125) return false;
    }
    return true;
}
static_assert(Div125HoldsUpTo(kDiv125Limit), "the multiply-high must divide by 125 exactly up to the limit");

// floor(x / 125) for 16-bit lanes x in [0, kDiv125Limit], with the vector
// operations S (simd_sse2.hpp or simd_avx2.hpp).
template <class S>
typename S::V DivideBy125(typename S::V x) {
    return S::template SrlI16<kDiv125Shift>(S::MulHiU16(x, S::Set16(kDiv125Multiplier)));
}

// floor(a / b) for any sign of a (b > 0), as the vector code's arithmetic
// shifts and the reference's clamps see it.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The least and greatest value of k0 * a + k1 * b + c over 8-bit a and b.
struct Span {
    std::int64_t low, high;
};
constexpr Span LinearSpan(std::int64_t k0, std::int64_t k1, std::int64_t c, std::int64_t top0 = 255,
                          std::int64_t top1 = 255) {
    const std::int64_t a = k0 * top0, b = k1 * top1;
    return {c + (a < 0 ? a : 0) + (b < 0 ? b : 0), c + (a > 0 ? a : 0) + (b > 0 ? b : 0)};
}

// The same over three values in [0, top] (colour sums of two pixels reach 510).
constexpr Span LinearSpan3(std::int64_t k0, std::int64_t k1, std::int64_t k2, std::int64_t c, std::int64_t top) {
    const Span two = LinearSpan(k0, k1, c, top, top);
    const std::int64_t a = k2 * top;
    return {two.low + (a < 0 ? a : 0), two.high + (a > 0 ? a : 0)};
}

// True when floor(n / 2^shift) + bias lies within [0, kDiv125Limit] for all
// n of the span: the narrowed value can go through the multiply-high.
constexpr bool NarrowsForDiv125(Span n, int shift, std::int64_t bias) {
    return FloorDiv(n.low, std::int64_t{1} << shift) + bias >= 0 &&
           FloorDiv(n.high, std::int64_t{1} << shift) + bias <= kDiv125Limit;
}

// True when floor(n / 2^shift) lies within [0, 32767] for all n of the span:
// the signed pack keeps it whole, and the multiply-high divides it exactly.
constexpr bool NarrowsSignedForDiv125(Span n, int shift) {
    return FloorDiv(n.low, std::int64_t{1} << shift) >= 0 && FloorDiv(n.high, std::int64_t{1} << shift) <= 32767;
}

// True when every value of the span fits a signed 16-bit lane.
constexpr bool FitsInt16(Span s) { return s.low >= -32768 && s.high <= 32767; }

}  // namespace kestrom::aviutl::plugins::kernels::exact
