// Yuy2ToBgra's row for AVX-512 (yuy2_to_bgra_simd.hpp over 512 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx512.hpp"
#include "pixels/yuy2_to_bgra_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// Pixels 0-3 (half 0) or 4-7 (half 1) of each lane's unit as 32-bit lanes of
// (Y, U) or (Y, V), by one byte shuffle (the same per lane as for AVX2).
struct Yuy2GatherAvx512 {
    template <int half> static __m512i LumaU(__m512i x) {
        constexpr std::int8_t b = 8 * half;
        static constexpr std::int8_t kIndex[16] = {b, -1, b + 1, -1, b + 2, -1, b + 1, -1,
                                                   b + 4, -1, b + 5, -1, b + 6, -1, b + 5, -1};
        return _mm512_shuffle_epi8(x, simd::Avx512::Bytes16(kIndex));
    }
    template <int half> static __m512i LumaV(__m512i x) {
        constexpr std::int8_t b = 8 * half;
        static constexpr std::int8_t kIndex[16] = {b, -1, b + 3, -1, b + 2, -1, b + 3, -1,
                                                   b + 4, -1, b + 7, -1, b + 6, -1, b + 7, -1};
        return _mm512_shuffle_epi8(x, simd::Avx512::Bytes16(kIndex));
    }
};

}  // namespace

void Yuy2RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range) {
    Yuy2RowSimd<simd::Avx512, Yuy2GatherAvx512>(src, dst, width, range);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
