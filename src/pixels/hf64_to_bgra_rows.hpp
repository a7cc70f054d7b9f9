#pragma once

// The row routines behind Hf64ToBgra: the reference, which also finishes the
// end of every row, and the vector versions, which must equal it byte for
// byte.

#include <cstdint>

#include "pixels/cpu_features.hpp"

namespace kestrom::aviutl::plugins::kernels {

using Hf64Row = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);

void Hf64RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
#if KESTROM_KERNELS_X86
void Hf64RowSse2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
void Hf64RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
void Hf64RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
#endif

}  // namespace kestrom::aviutl::plugins::kernels
