// Hf64ToBgra's row for SSE2 (hf64_to_bgra_simd.hpp over 128 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/hf64_to_bgra_simd.hpp"
#include "pixels/simd_sse2_wide.hpp"

namespace kestrom::aviutl::plugins::kernels {

void Hf64RowSse2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    Hf64RowSimd<simd::Sse2Wide>(src, dst, width);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
