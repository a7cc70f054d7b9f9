// Pa64ToBgra's row for AVX-512: 16 pixels a step, each channel taken into a
// vector of its own by one word permute and unpremultiplied as
// unpremultiply_avx512.hpp does it; the row's last pixels by masked loads
// and stores.

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/pa64_to_bgra_rows.hpp"
#include "pixels/unpremultiply_avx512.hpp"

namespace kestrom::aviutl::plugins::kernels {

void Pa64RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    using namespace avx512;
    Rgba64Row(src, dst, width, [](__m512i first, __m512i second) {
        const __m512i alpha = Channel(first, second, 3);
        return UnpremultiplyPlanes(_mm512_cvtepi32_ps(Channel(first, second, 0)),
                                   _mm512_cvtepi32_ps(Channel(first, second, 1)),
                                   _mm512_cvtepi32_ps(Channel(first, second, 2)), _mm512_cvtepi32_ps(alpha), alpha);
    });
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
