#pragma once

// The row routines behind BgrToPa64 and BgrToHf64: the references, which
// also finish the end of every row, and the vector versions, which must
// equal them byte for byte.

#include <cstdint>

#include "pixels/cpu_features.hpp"

namespace kestrom::aviutl::plugins::kernels {

using BgrToRgba64Row = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);

void BgrToPa64RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
void BgrToHf64RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
#if KESTROM_KERNELS_X86
void BgrToPa64RowSse2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
void BgrToPa64RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
void BgrToHf64RowSse2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
void BgrToHf64RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
void BgrToPa64RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
void BgrToHf64RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width);
#endif

}  // namespace kestrom::aviutl::plugins::kernels
