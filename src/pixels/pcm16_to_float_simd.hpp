#pragma once

// The vector routine of Pcm16ToFloat over the operations of
// simd_sse2_wide.hpp / simd_avx2_wide.hpp. A unit is 8 samples (16 bytes
// read, 32 written): each sample sign-extended to 32 bits (placed in the
// upper half of its lane and shifted back arithmetically), converted to a
// float, which is exact below 2^24, and scaled by 2^-15, which is exact too.

#include <cstddef>
#include <cstdint>

#include "pixels/pcm16_to_float_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

template <class S>
typename S::V SamplesToFloats(typename S::V widened) {
    return S::MulF(S::ToFloat(S::template SraI32<16>(widened)), S::SetF(1.0f / 32768.0f));
}

template <class S>
void Pcm16ToFloatRunSimd(const std::uint8_t* src, std::uint8_t* dst, std::size_t samples) {
    using V = typename S::V;
    constexpr std::size_t kStepSamples = 8 * S::kLanes;
    std::size_t i = 0;
    for (; i + kStepSamples <= samples; i += kStepSamples) {
        const V v = S::LoadLanes(src + 2 * i, 16);
        S::StorePair(dst + 4 * i, SamplesToFloats<S>(S::UnpackLo16(S::Zero(), v)),
                     SamplesToFloats<S>(S::UnpackHi16(S::Zero(), v)));
    }
    Pcm16ToFloatRunReference(src + 2 * i, dst + 4 * i, samples - i);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
