#pragma once

// The row routines behind BgrToYuy2: the reference, which also finishes the
// end of every row (the last pixel of an odd width among it), and the vector
// versions, which must equal it byte for byte.

#include <cstdint>

#include "pixels/cpu_features.hpp"
#include "pixels/frame_layouts.hpp"

namespace kestrom::aviutl::plugins::kernels {

using BgrToYuy2Row = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range,
                              Yuy2Chroma chroma);

void BgrToYuy2RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range,
                           Yuy2Chroma chroma);
#if KESTROM_KERNELS_X86
void BgrToYuy2RowSse2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range,
                      Yuy2Chroma chroma);
void BgrToYuy2RowAvx2(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range,
                      Yuy2Chroma chroma);
void BgrToYuy2RowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range,
                        Yuy2Chroma chroma);
#endif

}  // namespace kestrom::aviutl::plugins::kernels
