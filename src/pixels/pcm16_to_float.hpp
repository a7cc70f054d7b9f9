#pragma once

// 16-bit integer PCM samples (little-endian int16, any channel count,
// interleaved) to 32-bit IEEE float samples (little-endian) as v / 32768,
// which every 16-bit value has exactly: -32768 gives -1.0, 0 gives 0.0,
// 32767 gives 0.999969482421875. Channels keep their order.

#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

// `samples` counts single samples (sample frames times channels). Returns
// false, writing nothing, when it is negative or a span is shorter than it
// needs (src: 2 * samples bytes, dst: 4 * samples).
bool Pcm16ToFloat(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int64_t samples);
bool Pcm16ToFloatReference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int64_t samples);

}  // namespace kestrom::aviutl::plugins::kernels
