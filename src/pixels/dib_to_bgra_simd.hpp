#pragma once

// The vector rows of DibToBgra for the formats whose pixels convert without
// a palette, over the operations of simd_sse2.hpp / simd_avx2.hpp. Units:
// 8 pixels of 24-bit or 16-bit source, 4 of 32-bit. The end of a row goes to
// the reference.

#include <cstdint>

#include "pixels/dib_to_bgra_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

template <class S>
void Rgb24RowSimd(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    using V = typename S::V;
    constexpr std::int32_t kStepPixels = 8 * S::kLanes;
    const V alpha = S::Set32(static_cast<int>(0xFF000000u));
    std::int32_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) {
        V low, high;
        S::LoadBgr24(src + 3 * x, low, high);
        S::StorePair(dst + 4 * x, S::Or(low, alpha), S::Or(high, alpha));
    }
    Rgb24RowReference(src + 3 * x, palette, dst + 4 * x, width - x);
}

// The fourth byte is not alpha: every pixel becomes opaque.
template <class S>
void Rgb32RowSimd(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    using V = typename S::V;
    constexpr std::int32_t kStepPixels = 8 * S::kLanes;
    constexpr std::int32_t kVectorPixels = 4 * S::kLanes;
    const V alpha = S::Set32(static_cast<int>(0xFF000000u));
    std::int32_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) {
        S::Store(dst + 4 * x, S::Or(S::Load(src + 4 * x), alpha));
        S::Store(dst + 4 * x + 4 * kVectorPixels, S::Or(S::Load(src + 4 * x + 4 * kVectorPixels), alpha));
    }
    Rgb32RowReference(src + 4 * x, palette, dst + 4 * x, width - x);
}

// A copy, done here rather than by memcpy: some memcpy implementations slow
// down several times when the destination lies a little ahead of the source
// modulo the page size, which frame buffers may well do. kVectors loads go
// before their stores (AVX2 copies measured markedly faster with four than
// with two).
template <class S, int kVectors = 2>
void Argb32RowSimd(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    constexpr std::int32_t kVectorPixels = 4 * S::kLanes;
    constexpr std::int32_t kStepPixels = kVectors * kVectorPixels;
    std::int32_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) {
        typename S::V v[kVectors];
        for (int k = 0; k < kVectors; ++k) v[k] = S::Load(src + 4 * (x + k * kVectorPixels));
        for (int k = 0; k < kVectors; ++k) S::Store(dst + 4 * (x + k * kVectorPixels), v[k]);
    }
    Argb32RowReference(src + 4 * x, palette, dst + 4 * x, width - x);
}

// 16-bit words to BGRA. A 5-bit channel v widens to (v << 3) | (v >> 2),
// which is floor(33v / 4), and a 6-bit one to (v << 2) | (v >> 4), floor(65v /
// 16): each is one unsigned multiply-high of the channel's bits where they
// lie in the word (the word masked, or shifted so the channel is on top).
enum class Dib16 { Rgb555, Rgb565, Argb1555 };

// Converts the whole steps of a row; returns how many pixels they covered.
template <class S, Dib16 kind>
std::int32_t Dib16Steps(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    using V = typename S::V;
    constexpr std::int32_t kStepPixels = 8 * S::kLanes;
    const V greenMask = S::Set16(kind == Dib16::Rgb565 ? 0x07E0 : 0x03E0);
    const V redMask = S::Set16(kind == Dib16::Rgb565 ? 0xF800 : 0x7C00);
    // Blue on top of the word: bits 11-15 times 33/4 is (v << 11) * 264 >> 16.
    const V blueFactor = S::Set16(264);
    // Green at bits 5-9 (times 33/4) or 5-10 (times 65/16); red at 10-14 or 11-15.
    const V greenFactor = S::Set16(kind == Dib16::Rgb565 ? 8320 : 16896);
    const V redFactor = S::Set16(kind == Dib16::Rgb565 ? 264 : 528);
    const V opaque = S::Set16(static_cast<int>(0xFF00));
    std::int32_t x = 0;
    for (; x + kStepPixels <= width; x += kStepPixels) {
        const V w = S::Load(src + 2 * x);
        const V b = S::MulHiU16(S::template SllI16<11>(w), blueFactor);
        const V g = S::MulHiU16(S::And(w, greenMask), greenFactor);
        const V r = S::MulHiU16(S::And(w, redMask), redFactor);
        // The alpha bit spread over its byte, or opaque.
        const V a = kind == Dib16::Argb1555 ? S::And(S::template SraI16<15>(w), opaque) : opaque;
        const V bg = S::Or(b, S::template SllI16<8>(g));
        const V ra = S::Or(r, a);
        S::StorePair(dst + 4 * x, S::UnpackLo16(bg, ra), S::UnpackHi16(bg, ra));
    }
    return x;
}

template <class S>
void Rgb555RowSimd(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    const std::int32_t x = Dib16Steps<S, Dib16::Rgb555>(src, dst, width);
    Rgb555RowReference(src + 2 * x, palette, dst + 4 * x, width - x);
}

template <class S>
void Rgb565RowSimd(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    const std::int32_t x = Dib16Steps<S, Dib16::Rgb565>(src, dst, width);
    Rgb565RowReference(src + 2 * x, palette, dst + 4 * x, width - x);
}

template <class S>
void Argb1555RowSimd(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    const std::int32_t x = Dib16Steps<S, Dib16::Argb1555>(src, dst, width);
    Argb1555RowReference(src + 2 * x, palette, dst + 4 * x, width - x);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
