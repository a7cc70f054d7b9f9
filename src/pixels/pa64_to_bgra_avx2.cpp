// Pa64ToBgra's row for AVX2: 8 pixels a step, each channel in a vector of
// its own (two byte shuffles and a few unpacks), unpremultiplied as
// unpremultiply_avx2.hpp does it; the row's last pixels by the reference.

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/pa64_to_bgra_rows.hpp"
#include "pixels/unpremultiply_avx2.hpp"

namespace kestrom::aviutl::plugins::kernels {

void Pa64RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    using namespace avx2;
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i first, second, redGreen, blueAlpha;
        LoadByChannel(src + 8 * x, first, second);
        Quads(first, second, redGreen, blueAlpha);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i alpha = _mm256_unpackhi_epi16(blueAlpha, zero);
        const __m256i bgra = UnpremultiplyPlanes(
            _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(redGreen, zero)), _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(redGreen, zero)),
            _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(blueAlpha, zero)), _mm256_cvtepi32_ps(alpha), alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), bgra);
    }
    Pa64RowReference(src + 8 * x, dst + 4 * x, width - x);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
