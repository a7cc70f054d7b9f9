#pragma once

// Interleaved linear samples of any type and channel count (see
// audio_sample_format.hpp) to interleaved signed 16-bit little-endian PCM at
// the same rate: one channel stays one, two stay two, more are mixed down to
// two. There is no vector version: audio is a few hundred thousand samples
// a second, which the plain loop converts in about a millisecond per second
// of sound (measured natively under load: 0.9 ms for 48 kHz 5.1 float,
// 0.5 ms for stereo).
//
// Values. Every sample is taken as a fraction of full scale: an n-bit
// integer v as v / 2^(n-1) (8-bit: (v - 128) / 128), a float as it is,
// limited to [-1, +1] with NaN as 0. The output is that fraction x 32768,
// rounded to the nearest integer with ties to even, and clipped to
// [-32768, 32767]; so 8- and 16-bit samples pass exactly, a 24-bit 0x7FFFFF
// gives 32767, a float +1.0 or +inf gives 32767, -1.0 or -inf -32768, and
// 0.5 / 32768 gives 0 while 1.5 / 32768 gives 2.
//
// Mixing more than two channels down to stereo. Each channel's speaker
// position (its bit of WAVE_FORMAT_EXTENSIBLE's dwChannelMask) adds it to
// left and right with these weights, g = 1/sqrt(2), the ITU-R BS.775 downmix
// extended to every position the mask names:
//
//   FRONT_LEFT, FRONT_LEFT_OF_CENTER            1 left
//   FRONT_RIGHT, FRONT_RIGHT_OF_CENTER          1 right
//   FRONT_CENTER                                g left, g right
//   BACK_LEFT, SIDE_LEFT, TOP_FRONT_LEFT,
//     TOP_BACK_LEFT                             g left
//   BACK_RIGHT, SIDE_RIGHT, TOP_FRONT_RIGHT,
//     TOP_BACK_RIGHT                            g right
//   BACK_CENTER, TOP_CENTER, TOP_FRONT_CENTER,
//     TOP_BACK_CENTER                           1/2 left, 1/2 right
//   LOW_FREQUENCY, and channels without a
//     position (past the mask's set bits, or
//     at a bit above TOP_BACK_RIGHT)            dropped
//
// Then both sides are scaled by 1 / (the larger of the left weights' sum and
// the right weights' sum), so that full-scale input in every channel at once
// reaches full scale and no more: a mix can never clip. 5.1 thus gives
// left = 0.4142 FL + 0.2929 FC + 0.2929 BL (or SL), right likewise. The mix
// is computed in double precision and rounded once, as above.

#include <cstddef>
#include <cstdint>
#include <span>

#include "pixels/audio_sample_format.hpp"

namespace kestrom::aviutl::plugins::kernels {

// 1 for one channel, 2 for more; 0 for an unusable format.
std::uint32_t Pcm16Channels(const AudioSampleFormat& format);

// Converts `frames` sample frames. Returns false, writing nothing, when the
// format is unusable or a span is too short (src: frames x frameBytes, the
// last frame needing only its channels' samples; dst: frames x
// Pcm16Channels x 2).
bool SamplesToPcm16(std::span<const std::uint8_t> src, const AudioSampleFormat& format, std::span<std::uint8_t> dst,
                    std::size_t frames);

}  // namespace kestrom::aviutl::plugins::kernels
