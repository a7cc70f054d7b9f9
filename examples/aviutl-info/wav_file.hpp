#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace examples {

// Writes 16-bit stereo PCM at 48,000 Hz as a WAV file. Returns an error
// text, empty on success.
std::wstring WriteWav(const std::wstring& path, std::span<const std::uint8_t> samples);

}  // namespace examples
