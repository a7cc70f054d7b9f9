// Hf64ToBgra's row for AVX2 (hf64_to_bgra_simd.hpp over 256 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/hf64_to_bgra_simd.hpp"
#include "pixels/simd_avx2_wide.hpp"

namespace kestrom::aviutl::plugins::kernels {

void Hf64RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    Hf64RowSimd<simd::Avx2Wide>(src, dst, width);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
