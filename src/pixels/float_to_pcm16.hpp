#pragma once

// Interleaved float samples (full scale at -1.0 and +1.0, any channel count)
// to signed 16-bit ones and back, for filters that work on 16-bit sound. To
// 16 bits: v x 32768 rounded to the nearest integer with ties to even and
// clipped to [-32768, 32767], NaN as 0, as the reader's conversion does. Back:
// v / 32768, exact for every 16-bit value.

#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

// Returns false, writing nothing, when dst is shorter than src.
bool FloatToPcm16(std::span<const float> src, std::span<std::int16_t> dst);
bool Pcm16ToFloatSamples(std::span<const std::int16_t> src, std::span<float> dst);

}  // namespace kestrom::aviutl::plugins::kernels
