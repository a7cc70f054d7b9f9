#pragma once

// The routines behind Pcm16ToFloat: the reference, which also converts the
// last samples a vector step leaves, and the vector versions, which must
// equal it byte for byte.

#include <cstddef>
#include <cstdint>

#include "pixels/cpu_features.hpp"

namespace kestrom::aviutl::plugins::kernels {

using Pcm16ToFloatRun = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::size_t samples);

void Pcm16ToFloatRunReference(const std::uint8_t* src, std::uint8_t* dst, std::size_t samples);
#if KESTROM_KERNELS_X86
void Pcm16ToFloatRunSse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t samples);
void Pcm16ToFloatRunAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t samples);
#endif

}  // namespace kestrom::aviutl::plugins::kernels
