// BgrToYc48's row for AVX2 (bgr_to_yc48_simd.hpp over 256 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx2.hpp"
#include "pixels/bgr_to_yc48_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

void BgrToYc48RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    BgrToYc48RowSimd<simd::Avx2>(src, dst, width);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
