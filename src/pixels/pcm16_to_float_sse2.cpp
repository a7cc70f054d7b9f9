// Pcm16ToFloat's routine for SSE2 (pcm16_to_float_simd.hpp over 128 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_sse2_wide.hpp"
#include "pixels/pcm16_to_float_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

void Pcm16ToFloatRunSse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t samples) {
    Pcm16ToFloatRunSimd<simd::Sse2Wide>(src, dst, samples);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
