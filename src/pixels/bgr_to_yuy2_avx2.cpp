// BgrToYuy2's row for AVX2 (bgr_to_yuy2_simd.hpp over 256 bits).

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include "pixels/simd_avx2.hpp"
#include "pixels/bgr_to_yuy2_simd.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// The numerators' constants ride on the multiply-adds (bgr_to_yuy2_simd.hpp).
struct Avx2Bgr : simd::Avx2 {
    static constexpr bool kConstantsInMultiplyAdds = true;
};

}  // namespace

void BgrToYuy2RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range,
                      Yuy2Chroma chroma) {
    BgrToYuy2RowSimd<Avx2Bgr>(src, dst, width, range, chroma);
}

}  // namespace kestrom::aviutl::plugins::kernels

#endif
