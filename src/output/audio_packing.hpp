#pragma once

// Turns the caller's 16-bit PCM (what GetOutputAudio returns) into the audio
// an output plug-in asked for, in the job's audio buffer: the bytes as they
// are, or, for a second-generation plug-in that asks for it, 32-bit float.

#include <cstdint>
#include <span>

#include "output/hand_over_buffer.hpp"

namespace kestrom::aviutl::plugins::output {

enum class AudioFormat { Pcm16, Float };

// The caller's bytes, at most 2 GiB, into `buffer`: copied whole for Pcm16;
// for Float every whole 16-bit sample becomes one 4-byte float (at most
// 4 GiB, which the 32-bit capacity still holds). Returns the bytes filled.
std::uint32_t PutAudioData(std::span<const std::uint8_t> bytes, AudioFormat format, HandOverBuffer& buffer);

}  // namespace kestrom::aviutl::plugins::output
