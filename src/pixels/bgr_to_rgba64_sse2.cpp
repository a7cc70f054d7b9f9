// BgrToPa64's and BgrToHf64's rows for SSE2 (bgr_to_rgba64_simd.hpp over 128 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_sse2_wide.hpp"
#include "pixels/bgr_to_rgba64_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

// Each row converts whole steps of 8 * kLanes pixels with vectors and leaves the remainder, or all
// of a narrower row, to the reference.
void BgrToPa64RowSse2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    BgrToRgba64RowSimd<simd::Sse2Wide, &BgrToPa64Step<simd::Sse2Wide>, &BgrToPa64RowReference>(src, dst, width);
}

void BgrToHf64RowSse2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    // Step and reference have the same signatures for both formats, so a mismatched pair would
    // compile and spoil the row's end.
    BgrToRgba64RowSimd<simd::Sse2Wide, &BgrToHf64Step<simd::Sse2Wide>, &BgrToHf64RowReference>(src, dst, width);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
