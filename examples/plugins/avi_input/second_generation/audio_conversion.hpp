#pragma once

// Audio as a second-generation host takes it: 16-bit integer PCM or 32-bit
// IEEE float, interleaved, any channel count. The first-generation plug-in
// delivers PCM of every depth, float of 32 and 64 bits and their
// WAVE_FORMAT_EXTENSIBLE forms as stored; this turns those sample frames into
// one of the two, sample frame for sample frame, so positions stay exact:
//   8-bit unsigned        -> 16-bit PCM, (v - 128) x 256 (exact)
//   16-bit                -> 16-bit PCM, as stored
//   24- and 32-bit signed -> float, v / 2^(bits - 1) (exact for 24 bits)
//   32-bit float          -> float, as stored
//   64-bit float          -> float, rounded to nearest
// Portable: no Windows header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrom::examples::avi {

class AudioConversion {
public:
    // The conversion for audio delivered under this WAVEFORMATEX (18 +
    // cbSize bytes, or the 16-byte PCM form); empty for formats it cannot
    // hand over.
    static std::optional<AudioConversion> For(std::span<const std::uint8_t> deliveredFormat);

    // The plain 18-byte WAVEFORMATEX the host gets (tag 1 or 3, cbSize 0).
    const std::vector<std::uint8_t>& Format() const { return _format; }
    std::uint16_t SourceBlockAlign() const { return _sourceBlockAlign; }
    std::uint16_t BlockAlign() const { return _blockAlign; }
    // The samples pass unchanged (only the format record differs).
    bool IsCopy() const { return _kind == Kind::Copy; }

    // Converts `frames` sample frames from `source` (SourceBlockAlign() each)
    // into `out` (BlockAlign() each); both must hold them.
    void Convert(std::span<const std::uint8_t> source, std::span<std::uint8_t> out, std::size_t frames) const;

private:
    enum class Kind { Copy, Unsigned8, Signed24, Signed32, Float64 };

    Kind _kind = Kind::Copy;
    std::uint16_t _channels = 0;
    std::uint16_t _sourceBlockAlign = 0;
    std::uint16_t _blockAlign = 0;
    std::vector<std::uint8_t> _format;
};

}  // namespace kestrom::examples::avi
