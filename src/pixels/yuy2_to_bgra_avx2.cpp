// Yuy2ToBgra's row for AVX2 (yuy2_to_bgra_simd.hpp over 256 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx2.hpp"
#include "pixels/yuy2_to_bgra_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// Pixels 0-3 (half 0) or 4-7 (half 1) of each lane's unit as 32-bit lanes of
// (Y, U) or (Y, V), by one byte shuffle.
struct Yuy2GatherAvx2 {
    static constexpr bool kGreenFromRed = true;  // see RedAndGreenCompressed
    template <int half> static __m256i LumaU(__m256i x) {
        constexpr int b = 8 * half;
        return _mm256_shuffle_epi8(x, _mm256_setr_epi8(b, -1, b + 1, -1, b + 2, -1, b + 1, -1, b + 4, -1, b + 5, -1,
                                                       b + 6, -1, b + 5, -1, b, -1, b + 1, -1, b + 2, -1, b + 1, -1,
                                                       b + 4, -1, b + 5, -1, b + 6, -1, b + 5, -1));
    }
    template <int half> static __m256i LumaV(__m256i x) {
        constexpr int b = 8 * half;
        return _mm256_shuffle_epi8(x, _mm256_setr_epi8(b, -1, b + 3, -1, b + 2, -1, b + 3, -1, b + 4, -1, b + 7, -1,
                                                       b + 6, -1, b + 7, -1, b, -1, b + 3, -1, b + 2, -1, b + 3, -1,
                                                       b + 4, -1, b + 7, -1, b + 6, -1, b + 7, -1));
    }
};

// Loads with the 64-bit quarters reordered (pairs 0-3 and 8-11 of the 16
// pixels in lane 0, 4-7 and 12-15 in lane 1): the in-lane packs and unpacks
// of StoreBgra then leave each 32-byte store's pixels in order, so one
// permute per load replaces two per store.
struct Avx2Yuy2 : simd::Avx2 {
    static V Load(const void* p) { return _mm256_permute4x64_epi64(simd::Avx2::Load(p), 0xD8); }
    static void StorePair(void* p, V a, V b) {
        Store(p, a);
        Store(static_cast<std::uint8_t*>(p) + 32, b);
    }
};

}  // namespace

void Yuy2RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range) {
    Yuy2RowSimd<Avx2Yuy2, Yuy2GatherAvx2>(src, dst, width, range);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
