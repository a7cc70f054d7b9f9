// BgrToBottomUpBgr's row copy for AVX-512 (bgr_to_bottom_up_simd.hpp over 512 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx512.hpp"
#include "pixels/bgr_to_bottom_up_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

void BgrRowCopyAvx512(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes) {
    BgrRowCopySimd<simd::Avx512>(src, dst, rowBytes);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
