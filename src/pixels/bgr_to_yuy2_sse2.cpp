// BgrToYuy2's row for SSE2 (bgr_to_yuy2_simd.hpp over 128 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_sse2.hpp"
#include "pixels/bgr_to_yuy2_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {

// Range and chroma select a compiled loop once per row, not per pixel, and the reference gets the
// same two settings for the leftover pixels.
void BgrToYuy2RowSse2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range,
                      Yuy2Chroma chroma) {
    BgrToYuy2RowSimd<simd::Sse2>(src, dst, width, range, chroma);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
