// Pa64ToBgra's row for AVX2: 8 pixels a step, each channel in a vector of
// its own (two byte shuffles and a few unpacks), its 16-bit values taken to
// their offset form (unpremultiply_avx2.hpp) by the unpack that widens them,
// and unpremultiplied as unpremultiply_avx2.hpp does it; the row's last
// pixels by the reference.

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/pa64_to_bgra_rows.hpp"
#include "pixels/unpremultiply_avx2.hpp"

namespace kestrom::aviutl::plugins::kernels {

KESTROM_AVX2_FMA void Pa64RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    using namespace avx2;
    const RowFloatMode mode;
    // Each 16-bit value v beside 0x4B00: the float 2^23 + v.
    const __m256i offset = _mm256_set1_epi16(static_cast<short>(kOffsetBits >> 16));
    const auto low = [offset](__m256i v) { return _mm256_castsi256_ps(_mm256_unpacklo_epi16(v, offset)); };
    const auto high = [offset](__m256i v) { return _mm256_castsi256_ps(_mm256_unpackhi_epi16(v, offset)); };
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i first, second, redGreen, blueAlpha;
        LoadByChannel(src + 8 * x, first, second);
        Quads(first, second, redGreen, blueAlpha);
        const __m256i bgra = UnpremultiplyOffsetPlanes(low(redGreen), high(redGreen), low(blueAlpha), high(blueAlpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), bgra);
    }
    Pa64RowReference(src + 8 * x, dst + 4 * x, width - x);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
