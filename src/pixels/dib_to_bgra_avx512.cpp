// DibToBgra's rows for AVX-512: the 16- and 32-bit formats from
// dib_to_bgra_simd.hpp over 512 bits; 24-bit pixels spread by one byte
// permute per 16; 1-bit palettes as a masked select between the two colours;
// 4-bit palettes as byte-table lookups (16 entries per lane and colour
// channel); 8-bit palettes as lookups in 256-byte tables, one per channel,
// by two-register byte permutes (VBMI).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include <cstring>

#include "pixels/dib_to_bgra_simd.hpp"
#include "pixels/simd_avx512.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

struct ByteIndex {
    alignas(64) std::int8_t bytes[64];
};

// The in-lane interleave of B, G, R, A bytes (unpacks of bytes, then of
// words) puts byte position 16 k + 4 j + m into output vector j, lane k,
// pixel m. Looking up pixel 16 j + 4 k + m at that position makes the four
// output vectors the row's pixels in order.
constexpr ByteIndex MakeInterleaveOrder() {
    ByteIndex order{};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            for (int m = 0; m < 4; ++m) order.bytes[16 * k + 4 * j + m] = static_cast<std::int8_t>(16 * j + 4 * k + m);
    return order;
}
constexpr ByteIndex kInterleaveOrder = MakeInterleaveOrder();

// The same for 4-bit pixels: word 8 k + 2 j + h takes source byte
// 8 j + 2 k + h, whose two nibbles are pixels 16 j + 4 k + 2 h and the one
// after it (the word's high byte is zero).
constexpr ByteIndex MakeNibbleOrder() {
    ByteIndex order{};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            for (int h = 0; h < 2; ++h) {
                const int word = 8 * k + 2 * j + h;
                order.bytes[2 * word] = static_cast<std::int8_t>(8 * j + 2 * k + h);
                order.bytes[2 * word + 1] = 0;
            }
    return order;
}
constexpr ByteIndex kNibbleOrder = MakeNibbleOrder();

// Byte 4 i + j takes byte start + 3 i + j of 16 BGR24 pixels (j < 3) in
// one register or the 128 bytes of two; the alpha bytes (j = 3) hold 255,
// which a permute that keeps the index where its mask is clear leaves there.
constexpr ByteIndex MakeBgr24Spread(int start) {
    ByteIndex spread{};
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 4; ++j) spread.bytes[4 * i + j] = static_cast<std::int8_t>(j < 3 ? start + 3 * i + j : -1);
    return spread;
}
// Of a step's 192 bytes in three registers: pixels 0-15 from the first,
// 16-31 from the first two (byte 48 on), 32-47 from the last two (byte 96 of
// the step, 32 of the pair), 48-63 from the last (its byte 16 on).
constexpr ByteIndex kBgr24Spread = MakeBgr24Spread(0);
constexpr ByteIndex kBgr24Spread48 = MakeBgr24Spread(48);
constexpr ByteIndex kBgr24Spread32 = MakeBgr24Spread(32);
constexpr ByteIndex kBgr24Spread16 = MakeBgr24Spread(16);

__m512i LoadIndex(const ByteIndex& index) { return _mm512_load_si512(index.bytes); }

// 64 pixels from their B, G, R bytes in interleave order, opaque.
void StoreOpaque64(std::uint8_t* dst, __m512i b, __m512i g, __m512i r) {
    const __m512i alpha = _mm512_set1_epi8(-1);
    const __m512i bgLow = _mm512_unpacklo_epi8(b, g), bgHigh = _mm512_unpackhi_epi8(b, g);
    const __m512i raLow = _mm512_unpacklo_epi8(r, alpha), raHigh = _mm512_unpackhi_epi8(r, alpha);
    _mm512_storeu_si512(dst, _mm512_unpacklo_epi16(bgLow, raLow));
    _mm512_storeu_si512(dst + 64, _mm512_unpackhi_epi16(bgLow, raLow));
    _mm512_storeu_si512(dst + 128, _mm512_unpacklo_epi16(bgHigh, raHigh));
    _mm512_storeu_si512(dst + 192, _mm512_unpackhi_epi16(bgHigh, raHigh));
}

std::uint32_t OpaqueEntry(const std::uint8_t* palette, std::uint32_t index) {
    std::uint32_t colour;
    std::memcpy(&colour, palette + 4 * index, 4);
    return colour | 0xFF000000u;
}

// 16 pixels per two source bytes, the leftmost in the first byte's top bit.
void Indexed1Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    const __m512i colour0 = _mm512_set1_epi32(static_cast<int>(OpaqueEntry(palette, 0)));
    const __m512i colour1 = _mm512_set1_epi32(static_cast<int>(OpaqueEntry(palette, 1)));
    const __m512i bits = _mm512_setr_epi32(0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x8000, 0x4000, 0x2000,
                                           0x1000, 0x0800, 0x0400, 0x0200, 0x0100);
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const int pair = src[x >> 3] | (src[(x >> 3) + 1] << 8);
        const __mmask16 set = _mm512_test_epi32_mask(_mm512_set1_epi32(pair), bits);
        _mm512_storeu_si512(dst + 4 * x, _mm512_mask_blend_epi32(set, colour0, colour1));
    }
    Indexed1RowReference(src + (x >> 3), palette, dst + 4 * x, width - x);
}

// 64 pixels (32 source bytes) per step: the nibbles index one 16-byte table
// per colour channel, repeated in every lane.
void Indexed4Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    alignas(16) std::uint8_t tables[3][16];
    for (int i = 0; i < 16; ++i) {
        for (int channel = 0; channel < 3; ++channel) tables[channel][i] = palette[4 * i + channel];
    }
    const auto table = [&](int channel) {
        return _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(tables[channel])));
    };
    const __m512i blue = table(0), green = table(1), red = table(2);
    const __m512i order = LoadIndex(kNibbleOrder);
    const __m512i lowNibbles = _mm512_set1_epi16(0x0F);
    std::int32_t x = 0;
    for (; x + 64 <= width; x += 64) {
        const __m512i bytes = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + (x >> 1))));
        const __m512i words = _mm512_maskz_permutexvar_epi8(0x5555555555555555ull, order, bytes);
        const __m512i index =
            _mm512_or_si512(_mm512_srli_epi16(words, 4), _mm512_slli_epi16(_mm512_and_si512(words, lowNibbles), 8));
        StoreOpaque64(dst + 4 * x, _mm512_shuffle_epi8(blue, index), _mm512_shuffle_epi8(green, index),
                      _mm512_shuffle_epi8(red, index));
    }
    Indexed4RowSse2(src + (x >> 1), palette, dst + 4 * x, width - x);
}

// 64 pixels per step. Each channel's 256 bytes lie in four registers; a
// two-register permute looks up the low 128 entries, another the high
// ones, and the index's top bit picks between them.
void Indexed8Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    if (width < 64) {
        Indexed8RowSse2(src, palette, dst, width);
        return;
    }
    // Planar tables: channel c of entries 64 q .. 64 q + 63 in tables[c][q],
    // from palette registers 4 q .. 4 q + 3 (16 entries each).
    __m512i tables[3][4];
    for (int c = 0; c < 3; ++c) {
        alignas(64) std::int8_t pick[64];
        for (int i = 0; i < 64; ++i) pick[i] = static_cast<std::int8_t>(4 * (i & 31) + c);
        const __m512i index = _mm512_load_si512(pick);
        for (int q = 0; q < 4; ++q) {
            const std::uint8_t* entries = palette + 256 * q;
            const __m512i first = _mm512_maskz_permutex2var_epi8(0x00000000FFFFFFFFull, _mm512_loadu_si512(entries),
                                                                 index, _mm512_loadu_si512(entries + 64));
            const __m512i second = _mm512_maskz_permutex2var_epi8(
                0xFFFFFFFF00000000ull, _mm512_loadu_si512(entries + 128), index, _mm512_loadu_si512(entries + 192));
            tables[c][q] = _mm512_or_si512(first, second);
        }
    }
    const __m512i order = LoadIndex(kInterleaveOrder);
    const auto lookup = [](const __m512i (&t)[4], __m512i index, __mmask64 high) {
        return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t[0], index, t[1]),
                                      _mm512_permutex2var_epi8(t[2], index, t[3]));
    };
    std::int32_t x = 0;
    for (; x + 64 <= width; x += 64) {
        const __m512i index = _mm512_permutexvar_epi8(order, _mm512_loadu_si512(src + x));
        const __mmask64 high = _mm512_movepi8_mask(index);
        StoreOpaque64(dst + 4 * x, lookup(tables[0], index, high), lookup(tables[1], index, high),
                      lookup(tables[2], index, high));
    }
    Indexed8RowSse2(src + x, palette, dst + 4 * x, width - x);
}

// 64 pixels per step from three 64-byte loads (exactly their 192 bytes),
// each 16 spread to BGRA by one byte permute over one or two of them, with
// the alpha bytes from a register of 255s. The rest of a row goes 16 pixels
// a step, reading its 48 bytes by a masked load, which reads nothing more
// (slower from memory, measured, so only there).
void Rgb24Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    const __m512i spread = LoadIndex(kBgr24Spread);
    const __m512i spread48 = LoadIndex(kBgr24Spread48), spread32 = LoadIndex(kBgr24Spread32);
    const __m512i spread16 = LoadIndex(kBgr24Spread16);
    const __m512i opaque = _mm512_set1_epi8(-1);
    constexpr __mmask64 kColours = 0x7777777777777777ull;
    const auto one = [&](__m512i index, __m512i bytes) {
        return _mm512_mask_permutexvar_epi8(opaque, kColours, index, bytes);
    };
    const auto two = [&](__m512i index, __m512i first, __m512i second) {
        return _mm512_mask2_permutex2var_epi8(first, index, kColours, second);
    };
    std::int32_t x = 0;
    for (; x + 64 <= width; x += 64) {
        const std::uint8_t* in = src + 3 * x;
        const __m512i a = _mm512_loadu_si512(in), b = _mm512_loadu_si512(in + 64), c = _mm512_loadu_si512(in + 128);
        _mm512_storeu_si512(dst + 4 * x, one(spread, a));
        _mm512_storeu_si512(dst + 4 * x + 64, two(spread48, a, b));
        _mm512_storeu_si512(dst + 4 * x + 128, two(spread32, b, c));
        _mm512_storeu_si512(dst + 4 * x + 192, one(spread16, c));
    }
    for (; x + 16 <= width; x += 16) {
        _mm512_storeu_si512(dst + 4 * x, one(spread, _mm512_maskz_loadu_epi8(0x0000FFFFFFFFFFFFull, src + 3 * x)));
    }
    Rgb24RowReference(src + 3 * x, palette, dst + 4 * x, width - x);
}

// 32-bit ARGB is copied unchanged, by the string copy: on the processors
// with AVX-512 it moves whole lines and keeps its speed where a vector loop
// slows down, when the destination lies less than 64 bytes ahead of the
// source modulo the page size (its loads then seem to depend on the stores
// just made).
void Argb32Row(const std::uint8_t* src, const std::uint8_t*, std::uint8_t* dst, std::int32_t width) {
    if (width <= 0) return;
    std::size_t bytes = 4 * static_cast<std::size_t>(width);
#if defined(_MSC_VER)
    __movsb(dst, src, bytes);
#else
    __asm__ volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(bytes) : : "memory");
#endif
}

}  // namespace

DibRows DibRowsAvx512() {
    using simd::Avx512;
    return {&Indexed1Row,
            &Indexed4Row,
            &Indexed8Row,
            &Rgb555RowSimd<Avx512>,
            &Rgb565RowSimd<Avx512>,
            &Argb1555RowSimd<Avx512>,
            &Rgb24Row,
            &Rgb32RowSimd<Avx512>,
            &Argb32Row,
            /*opaquePalette=*/true};
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
