// DibToBgra's rows for SSE2: the direct-colour formats from
// dib_to_bgra_simd.hpp over 128 bits, 1-bit palettes as a select between
// the two colours, and 4- and 8-bit palettes one whole 32-bit colour per
// pixel (SSE2 has no table lookup worth using).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include <cstring>

#include "pixels/dib_to_bgra_simd.hpp"
#include "pixels/simd_sse2.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// A palette entry as an opaque BGRA word: its reserved byte is ignored.
std::uint32_t OpaqueEntry(const std::uint8_t* palette, std::uint32_t index) {
    std::uint32_t colour;
    std::memcpy(&colour, palette + 4 * index, 4);
    return colour | 0xFF000000u;
}

void StoreColour(std::uint8_t* dst, std::uint32_t colour) { std::memcpy(dst, &colour, 4); }

// Each source byte is 8 pixels, the leftmost in its top bit: a pixel whose
// bit is set takes colour 1, others colour 0.
void Indexed1Row(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    const std::uint32_t colour0 = OpaqueEntry(palette, 0);
    const __m128i base = _mm_set1_epi32(static_cast<int>(colour0));
    const __m128i change = _mm_set1_epi32(static_cast<int>(colour0 ^ OpaqueEntry(palette, 1)));
    const __m128i bitsLeft = _mm_setr_epi32(0x80, 0x40, 0x20, 0x10);
    const __m128i bitsRight = _mm_setr_epi32(0x08, 0x04, 0x02, 0x01);
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i byte = _mm_set1_epi32(src[x >> 3]);
        const __m128i left = _mm_cmpeq_epi32(_mm_and_si128(byte, bitsLeft), bitsLeft);
        const __m128i right = _mm_cmpeq_epi32(_mm_and_si128(byte, bitsRight), bitsRight);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_xor_si128(base, _mm_and_si128(left, change)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x + 16), _mm_xor_si128(base, _mm_and_si128(right, change)));
    }
    Indexed1RowReference(src + (x >> 3), palette, dst + 4 * x, width - x);
}

}  // namespace

// Leftmost pixel in the high nibble; the 16 colours are made opaque once.
void Indexed4RowSse2(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    std::uint32_t colours[16];
    for (std::uint32_t i = 0; i < 16; ++i) colours[i] = OpaqueEntry(palette, i);
    std::int32_t x = 0;
    for (; x + 2 <= width; x += 2) {
        const std::uint8_t pair = src[x >> 1];
        StoreColour(dst + 4 * x, colours[pair >> 4]);
        StoreColour(dst + 4 * x + 4, colours[pair & 0x0F]);
    }
    Indexed4RowReference(src + (x >> 1), palette, dst + 4 * x, width - x);
}

// The palette is opaque already: each entry is the pixel. Indexes are read
// four at a time.
void Indexed8RowSse2(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::int32_t width) {
    const auto entry = [palette](std::uint32_t index) {
        std::uint32_t colour;
        std::memcpy(&colour, palette + 4 * index, 4);
        return colour;
    };
    std::int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        std::uint32_t four;
        std::memcpy(&four, src + x, 4);
        StoreColour(dst + 4 * x, entry(four & 0xFF));
        StoreColour(dst + 4 * x + 4, entry((four >> 8) & 0xFF));
        StoreColour(dst + 4 * x + 8, entry((four >> 16) & 0xFF));
        StoreColour(dst + 4 * x + 12, entry(four >> 24));
    }
    for (; x < width; ++x) StoreColour(dst + 4 * x, entry(src[x]));
}

DibRows DibRowsSse2() {
    using simd::Sse2;
    return {&Indexed1Row,
            &Indexed4RowSse2,
            &Indexed8RowSse2,
            &Rgb555RowSimd<Sse2>,
            &Rgb565RowSimd<Sse2>,
            &Argb1555RowSimd<Sse2>,
            &Rgb24RowSimd<Sse2>,
            &Rgb32RowSimd<Sse2>,
            &Argb32RowSimd<Sse2>,
            /*opaquePalette=*/true};
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
