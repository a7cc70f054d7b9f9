#pragma once

// The row routines behind Yuy2ToBgra: the reference, which also finishes the
// ragged end of every row, and the vector versions, which must equal it byte
// for byte.

#include <cstdint>

#include "pixels/cpu_features.hpp"
#include "pixels/frame_layouts.hpp"

namespace kestrom::aviutl::plugins::kernels {

// One row: (w + 1) / 2 source pairs to w BGRA pixels.
using Yuy2Row = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range);

void Yuy2RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range);
#if KESTROM_KERNELS_X86
void Yuy2RowSse2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range);
void Yuy2RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range);
void Yuy2RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range);
#endif

}  // namespace kestrom::aviutl::plugins::kernels
