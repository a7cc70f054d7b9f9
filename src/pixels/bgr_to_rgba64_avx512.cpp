// BgrToPa64's and BgrToHf64's rows for AVX-512: 16 pixels a step (48 source
// bytes, 128 written).
//
// One byte permute (VBMI) per 8 pixels puts each level into both bytes of
// its 16-bit lane, 255 into the alpha lanes: that is PA64 (v * 257). For
// HF64 each of those bytes is then looked up in the reference's own table
// of halves (kHalfOfLevel), the low bytes of the halves for the even bytes
// and the high bytes for the odd ones: each 256-byte table is four vectors,
// read by two two-register permutes (levels below 128 and from 128 up)
// chosen by the level's top bit.

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

// GCC 12 warns inside its own AVX-512 header, whose "undefined" vectors it
// takes for uninitialised ones once inlined here (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstdint>

#include "pixels/bgr_to_rgba64_rows.hpp"
#include "pixels/half_float_bits.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// Byte j of the 64 written for pixels 8 k to 8 k + 7 takes source byte
// 3 p + 2 - w of pixel p (channel w: 0 R, 1 G, 2 B) in 48 source bytes.
struct SpreadIndexes {
    alignas(64) std::int8_t bytes[64];
};
constexpr SpreadIndexes MakeSpread(int k) {
    SpreadIndexes s{};
    for (int j = 0; j < 64; ++j) {
        const int pixel = 8 * k + j / 8, channel = (j % 8) / 2;
        s.bytes[j] = static_cast<std::int8_t>(channel < 3 ? 3 * pixel + 2 - channel : 0);
    }
    return s;
}
constexpr SpreadIndexes kSpread[2] = {MakeSpread(0), MakeSpread(1)};
constexpr __mmask64 kColourBytes = 0x3F3F3F3F3F3F3F3Full;  // the alpha lanes' bytes are 6 and 7 of each pixel
constexpr __mmask64 kHighBytes = 0xAAAAAAAAAAAAAAAAull;

struct HalfByteTables {
    alignas(64) std::uint8_t low[256];
    alignas(64) std::uint8_t high[256];
};
constexpr HalfByteTables kHalfBytes = [] {
    HalfByteTables t{};
    for (int v = 0; v < 256; ++v) {
        t.low[v] = static_cast<std::uint8_t>(kHalfOfLevel[v] & 0xFF);
        t.high[v] = static_cast<std::uint8_t>(kHalfOfLevel[v] >> 8);
    }
    return t;
}();

// A 256-byte table in four vectors.
struct Table {
    __m512i part[4];
    explicit Table(const std::uint8_t* bytes) {
        for (int i = 0; i < 4; ++i) part[i] = _mm512_load_si512(bytes + 64 * i);
    }
    __m512i Look(__m512i levels, __mmask64 top) const {
        return _mm512_mask_blend_epi8(top, _mm512_permutex2var_epi8(part[0], levels, part[1]),
                                      _mm512_permutex2var_epi8(part[2], levels, part[3]));
    }
};

// The levels of pixels 8 k to 8 k + 7 in both bytes of each 16-bit lane.
__m512i Spread(__m512i bgr, int k) {
    return _mm512_mask_permutexvar_epi8(_mm512_set1_epi8(-1), kColourBytes, _mm512_load_si512(kSpread[k].bytes), bgr);
}

// The first `bytes` (up to 64) of a vector.
__mmask64 ByteMask(std::int32_t bytes) { return bytes >= 64 ? ~0ull : (1ull << bytes) - 1; }

// Steps of 16 pixels, `expand` turning the spread levels into 64 bytes of
// 16-bit lanes. Whole loads while 64 source bytes remain in the row, then
// masked loads and stores, which touch no byte past the row.
template <typename Expand>
void ExpandRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Expand expand) {
    std::int32_t x = 0;
    for (; x + 22 <= width; x += 16) {
        const __m512i bgr = _mm512_loadu_si512(src + 3 * x);
        _mm512_storeu_si512(dst + 8 * x, expand(Spread(bgr, 0)));
        _mm512_storeu_si512(dst + 8 * x + 64, expand(Spread(bgr, 1)));
    }
    for (; x < width; x += 16) {
        const std::int32_t pixels = width - x < 16 ? width - x : 16;
        const __m512i bgr = _mm512_maskz_loadu_epi8(ByteMask(3 * pixels), src + 3 * x);
        _mm512_mask_storeu_epi8(dst + 8 * x, ByteMask(8 * pixels), expand(Spread(bgr, 0)));
        if (pixels > 8) _mm512_mask_storeu_epi8(dst + 8 * x + 64, ByteMask(8 * pixels - 64), expand(Spread(bgr, 1)));
    }
}

}  // namespace

void BgrToPa64RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    ExpandRow(src, dst, width, [](__m512i levels) { return levels; });
}

void BgrToHf64RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    const Table low(kHalfBytes.low), high(kHalfBytes.high);
    ExpandRow(src, dst, width, [&](__m512i levels) {
        const __mmask64 top = _mm512_movepi8_mask(levels);
        return _mm512_mask_blend_epi8(kHighBytes, low.Look(levels, top), high.Look(levels, top));
    });
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
