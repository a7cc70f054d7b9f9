// BgrToBottomUpBgr's row copy for AVX2 (bgr_to_bottom_up_simd.hpp over 256 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx2.hpp"
#include "pixels/bgr_to_bottom_up_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

void BgrRowCopyAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes) {
    BgrRowCopySimd<simd::Avx2, 4>(src, dst, rowBytes);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
