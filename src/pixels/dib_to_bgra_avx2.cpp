// DibToBgra's rows for AVX2: the direct-colour formats from
// dib_to_bgra_simd.hpp over 256 bits, 1-bit palettes as a select between
// the two colours, 4-bit palettes as byte-table lookups (16 entries fit one
// register per colour channel) and 8-bit palettes four colours to a register.

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include <cstring>

#include "pixels/dib_to_bgra_simd.hpp"
#include "pixels/simd_avx2.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

std::uint32_t OpaqueEntry(const std::uint8_t* palette, std::uint32_t index) {
    std::uint32_t colour;
    std::memcpy(&colour, palette + 4 * index, 4);
    return colour | 0xFF000000u;
}

// 8 pixels per source byte, the leftmost in its top bit.
void Indexed1Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    const __m256i colour0 = _mm256_set1_epi32(static_cast<int>(OpaqueEntry(palette, 0)));
    const __m256i colour1 = _mm256_set1_epi32(static_cast<int>(OpaqueEntry(palette, 1)));
    const __m256i bits = _mm256_setr_epi32(0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i byte = _mm256_set1_epi32(src[x >> 3]);
        const __m256i set = _mm256_cmpeq_epi32(_mm256_and_si256(byte, bits), bits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), _mm256_blendv_epi8(colour0, colour1, set));
    }
    Indexed1RowReference(src + (x >> 3), palette, dst + 4 * x, width - x);
}

// 32 pixels (16 source bytes) per step: the nibbles, leftmost first, index
// one 16-byte table per colour channel.
void Indexed4Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    alignas(16) std::uint8_t tables[3][16];
    for (int i = 0; i < 16; ++i) {
        for (int channel = 0; channel < 3; ++channel) tables[channel][i] = palette[4 * i + channel];
    }
    const __m256i blue = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables[0])));
    const __m256i green = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables[1])));
    const __m256i red = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables[2])));
    const __m256i alpha = _mm256_set1_epi8(-1);
    const __m128i lowNibbles = _mm_set1_epi8(0x0F);
    std::int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (x >> 1)));
        const __m128i left = _mm_and_si128(_mm_srli_epi16(bytes, 4), lowNibbles);
        const __m128i right = _mm_and_si128(bytes, lowNibbles);
        // Lane 0: pixels 0-15, lane 1: pixels 16-31.
        const __m256i index = _mm256_set_m128i(_mm_unpackhi_epi8(left, right), _mm_unpacklo_epi8(left, right));
        const __m256i b = _mm256_shuffle_epi8(blue, index);
        const __m256i g = _mm256_shuffle_epi8(green, index);
        const __m256i r = _mm256_shuffle_epi8(red, index);
        const __m256i bgLow = _mm256_unpacklo_epi8(b, g), bgHigh = _mm256_unpackhi_epi8(b, g);
        const __m256i raLow = _mm256_unpacklo_epi8(r, alpha), raHigh = _mm256_unpackhi_epi8(r, alpha);
        // Pixels 0-3|16-19, 4-7|20-23, 8-11|24-27, 12-15|28-31.
        const __m256i p0 = _mm256_unpacklo_epi16(bgLow, raLow), p1 = _mm256_unpackhi_epi16(bgLow, raLow);
        const __m256i p2 = _mm256_unpacklo_epi16(bgHigh, raHigh), p3 = _mm256_unpackhi_epi16(bgHigh, raHigh);
        auto* out = reinterpret_cast<__m256i*>(dst + 4 * x);
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
        _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
        _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
    }
    Indexed4RowSse2(src + (x >> 1), palette, dst + 4 * x, width - x);
}

// The palette is opaque already: each entry is the pixel. Eight indexes per
// load; the colours are put together four to a register (faster here than
// the gather instruction).
void Indexed8Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    const auto entry = [palette](std::uint64_t index) {
        std::int32_t colour;
        std::memcpy(&colour, palette + 4 * index, 4);
        return colour;
    };
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, src + x, 8);
        __m128i low = _mm_cvtsi32_si128(entry(eight & 0xFF));
        low = _mm_insert_epi32(low, entry((eight >> 8) & 0xFF), 1);
        low = _mm_insert_epi32(low, entry((eight >> 16) & 0xFF), 2);
        low = _mm_insert_epi32(low, entry((eight >> 24) & 0xFF), 3);
        __m128i high = _mm_cvtsi32_si128(entry((eight >> 32) & 0xFF));
        high = _mm_insert_epi32(high, entry((eight >> 40) & 0xFF), 1);
        high = _mm_insert_epi32(high, entry((eight >> 48) & 0xFF), 2);
        high = _mm_insert_epi32(high, entry(eight >> 56), 3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x + 16), high);
    }
    Indexed8RowSse2(src + x, palette, dst + 4 * x, width - x);
}

// 8 pixels per 32-byte load: their 24 bytes are split over the two lanes
// (12 each) and spread to BGRx in each lane. The load reads 8 bytes beyond
// the 8 pixels, so the steps stop short of the row's end.
void Rgb24Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    const __m256i split = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const auto eight = [&](std::int32_t x) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 3 * x));
        const __m256i pixels = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(bytes, split), spread);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), _mm256_or_si256(pixels, alpha));
    };
    // A step of 16 pixels reads 24 + 32 bytes from its start.
    std::int32_t x = 0;
    for (; 3 * static_cast<std::int64_t>(x) + 56 <= 3 * static_cast<std::int64_t>(width); x += 16) {
        eight(x);
        eight(x + 8);
    }
    Rgb24RowSimd<simd::Avx2>(src + 3 * x, palette, dst + 4 * x, width - x);
}

}  // namespace

DibRows DibRowsAvx2() {
    using simd::Avx2;
    return {&Indexed1Row,
            &Indexed4Row,
            &Indexed8Row,
            &Rgb555RowSimd<Avx2>,
            &Rgb565RowSimd<Avx2>,
            &Argb1555RowSimd<Avx2>,
            &Rgb24Row,
            &Rgb32RowSimd<Avx2>,
            &Argb32RowSimd<Avx2, 4>,
            /*opaquePalette=*/true};
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
