// Yc48ToBgra's row for AVX2 (yc48_to_bgra_simd.hpp over 256 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx2.hpp"
#include "pixels/yc48_to_bgra_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

void Yc48RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    Yc48RowSimd<simd::Avx2>(src, dst, width);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
