// Yuy2ToBgra's row for SSE2 (yuy2_to_bgra_simd.hpp over 128 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_sse2.hpp"
#include "pixels/yuy2_to_bgra_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// Pixels 0-3 (half 0) or 4-7 (half 1) of a unit as 32-bit lanes of (Y, U)
// or (Y, V): the pair's bytes widened to words, then luma and chroma words
// picked per pixel.
struct Yuy2GatherSse2 {
    template <int half> static __m128i Words(__m128i x) {
        return half == 0 ? _mm_unpacklo_epi8(x, _mm_setzero_si128()) : _mm_unpackhi_epi8(x, _mm_setzero_si128());
    }
    template <int half> static __m128i LumaU(__m128i x) {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(Words<half>(x), 0x64), 0x64);  // words 0 1 2 1
    }
    template <int half> static __m128i LumaV(__m128i x) {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(Words<half>(x), 0xEC), 0xEC);  // words 0 3 2 3
    }
};

}  // namespace

void Yuy2RowSse2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range) {
    Yuy2RowSimd<simd::Sse2, Yuy2GatherSse2>(src, dst, width, range);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
