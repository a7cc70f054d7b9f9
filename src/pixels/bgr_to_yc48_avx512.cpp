// BgrToYc48's row for AVX-512 (bgr_to_yc48_simd.hpp over 512 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx512.hpp"
#include "pixels/bgr_to_yc48_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

void BgrToYc48RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    BgrToYc48RowSimd<simd::Avx512>(src, dst, width);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
