#pragma once

// Premultiplied 16-bit RGBA to straight 8-bit BGRA, one pixel: the rule
// PA64 and HF64 frames share (HF64 reaches it through half_float_bits.hpp).
//
// For 16-bit R, G, B, A (0-65535):
// - A <= 128, where the 8-bit alpha is 0: the pixel is 0, 0, 0, 0.
// - alpha = (A + 128) / 257, the nearest 8-bit level of 255 * A / 65535
//   (never a tie: 257 is odd).
// - each colour C gives (510 * min(C, A) + A) / (2 * A): the nearest 8-bit
//   level of the straight value 255 * C / A, halves rounded up. A colour
//   above its alpha (not validly premultiplied) gives 255.
// Integer division throughout; the vector versions reach the same bytes
// (unpremultiply_simd.hpp says why).

#include <cstdint>

namespace kestrom::aviutl::plugins::kernels {

inline constexpr std::uint32_t kLargestTransparentAlpha16 = 128;

constexpr std::uint8_t Alpha16ToLevel(std::uint32_t a) { return static_cast<std::uint8_t>((a + 128) / 257); }

// `a` above kLargestTransparentAlpha16.
constexpr std::uint8_t StraightLevel(std::uint32_t c, std::uint32_t a) {
    const std::uint32_t covered = c < a ? c : a;
    return static_cast<std::uint8_t>((510 * covered + a) / (2 * a));
}

// Writes B, G, R, A.
inline void UnpremultiplyPixel(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a, std::uint8_t* dst) {
    if (a <= kLargestTransparentAlpha16) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        return;
    }
    dst[0] = StraightLevel(b, a);
    dst[1] = StraightLevel(g, a);
    dst[2] = StraightLevel(r, a);
    dst[3] = Alpha16ToLevel(a);
}

// The vector versions compute the alpha as the colours are computed, with
// 65535 for the divisor: the same level for every alpha.
constexpr bool AlphaIsTheStraightLevelOfItself() {
    for (std::uint32_t a = 0; a <= 65535; ++a) {
        if ((510 * a + 65535) / (2 * 65535) != Alpha16ToLevel(a)) return false;
    }
    return true;
}
static_assert(AlphaIsTheStraightLevelOfItself());

// The AVX2 and AVX-512 versions divide once per level, by A itself: with
// h = floor(A / 2), (510 m + A) / (2 A) is (255 m + h) / A for even A and
// (255 m + h + 1/2) / A for odd A, and N + 1/2 with N whole reaches a
// multiple of A only where N does, so the level of m = min(C, A) is
// floor((255 m + h) / A). Checked at the ties (half the alpha) here, and for
// every value by the tests.
constexpr bool LevelIsTheQuotientByAlpha() {
    for (std::uint32_t a = kLargestTransparentAlpha16 + 1; a <= 65535; ++a) {
        if ((255 * (a / 2) + a / 2) / a != StraightLevel(a / 2, a)) return false;
    }
    return true;
}
static_assert(LevelIsTheQuotientByAlpha());

// The AVX-512 versions take the alpha level (A + 128) / 257 as the top
// byte of a 32-bit product.
inline constexpr std::uint32_t kAlphaLevelMultiplier = 65281;
constexpr bool AlphaLevelIsATopByte() {
    for (std::uint32_t a = 0; a <= 65535; ++a) {
        if (((a + 128) * kAlphaLevelMultiplier) >> 24 != Alpha16ToLevel(a)) return false;
    }
    return true;
}
static_assert(AlphaLevelIsATopByte());
static_assert(Alpha16ToLevel(kLargestTransparentAlpha16) == 0 && Alpha16ToLevel(kLargestTransparentAlpha16 + 1) == 1);

}  // namespace kestrom::aviutl::plugins::kernels
