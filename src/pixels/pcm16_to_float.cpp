#include "pixels/pcm16_to_float.hpp"

#include <bit>

#include "pixels/cpu_features.hpp"
#include "pixels/pcm16_to_float_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {

void Pcm16ToFloatRunReference(const std::uint8_t* src, std::uint8_t* dst, std::size_t samples) {
    for (std::size_t i = 0; i < samples; ++i, src += 2, dst += 4) {
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(src[0] | (src[1] << 8)));
        // A power-of-two scale: exact in any floating-point evaluation.
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v) * (1.0f / 32768.0f));
        for (int k = 0; k < 4; ++k) dst[k] = static_cast<std::uint8_t>(bits >> (8 * k));
    }
}

namespace {

// By the instruction set chosen for this process (sets beyond AVX2 run the
// AVX2 routine).
Pcm16ToFloatRun SelectRun() {
#if KESTROM_KERNELS_X86
    const auto isa = static_cast<int>(ActiveKernelIsa());
    if (isa >= static_cast<int>(KernelIsa::Avx2)) return &Pcm16ToFloatRunAvx2;
    if (isa >= static_cast<int>(KernelIsa::Sse2)) return &Pcm16ToFloatRunSse2;
#endif
    return &Pcm16ToFloatRunReference;
}

bool Convert(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int64_t samples,
             Pcm16ToFloatRun run) {
    if (samples < 0) return false;
    const auto count = static_cast<std::uint64_t>(samples);
    // Compared by division, so that no byte count can wrap.
    if (count > src.size() / 2 || count > dst.size() / 4) return false;
    if (count > 0) run(src.data(), dst.data(), static_cast<std::size_t>(count));
    return true;
}

}  // namespace

bool Pcm16ToFloat(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int64_t samples) {
    return Convert(src, dst, samples, SelectRun());
}

bool Pcm16ToFloatReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int64_t samples) {
    return Convert(src, dst, samples, &Pcm16ToFloatRunReference);
}

}  // namespace kestrom::aviutl::plugins::kernels
