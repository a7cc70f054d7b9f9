// Yc48ToBgra's row for AVX-512 (yc48_to_bgra_simd.hpp over 512 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx512.hpp"
#include "pixels/yc48_to_bgra_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

void Yc48RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    Yc48RowSimd<simd::Avx512>(src, dst, width);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
