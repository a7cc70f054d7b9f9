// BgrToYuy2's row for AVX-512 (bgr_to_yuy2_simd.hpp over 512 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx512.hpp"
#include "pixels/bgr_to_yuy2_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

// Converts the row in vector steps of 8 * kLanes pixels, an even count, so the reference takes
// over at the start of a chroma pair.
void BgrToYuy2RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range,
                        Yuy2Chroma chroma) {
    BgrToYuy2RowSimd<simd::Avx512>(src, dst, width, range, chroma);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
