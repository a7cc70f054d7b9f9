// Yc48ToBgra's row for SSE2 (yc48_to_bgra_simd.hpp over 128 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_sse2.hpp"
#include "pixels/yc48_to_bgra_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

void Yc48RowSse2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    Yc48RowSimd<simd::Sse2>(src, dst, width);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
