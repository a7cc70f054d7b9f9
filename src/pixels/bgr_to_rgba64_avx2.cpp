// BgrToPa64's and BgrToHf64's rows for AVX2 (bgr_to_rgba64_simd.hpp over 256 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx2_wide.hpp"
#include "pixels/bgr_to_rgba64_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

// The vector step and the reference row are template arguments, so each format gets a row routine
// of its own; both arguments must belong to the same format.
void BgrToPa64RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    BgrToRgba64RowSimd<simd::Avx2Wide, &BgrToPa64Step<simd::Avx2Wide>, &BgrToPa64RowReference>(src, dst, width);
}

void BgrToHf64RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    // Same walk as for PA64, with the half float pair.
    BgrToRgba64RowSimd<simd::Avx2Wide, &BgrToHf64Step<simd::Avx2Wide>, &BgrToHf64RowReference>(src, dst, width);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
