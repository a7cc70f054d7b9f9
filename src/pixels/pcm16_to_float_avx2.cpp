// Pcm16ToFloat's routine for AVX2 (pcm16_to_float_simd.hpp over 256 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx2_wide.hpp"
#include "pixels/pcm16_to_float_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

void Pcm16ToFloatRunAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t samples) {
    Pcm16ToFloatRunSimd<simd::Avx2Wide>(src, dst, samples);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
