#pragma once

// Turns whole blocks of a block-coded audio stream into 16-bit PCM of the
// same rate and channel count. The plug-in's decoder is the system's Audio
// Compression Manager; tests put simple decoders of their own in its place.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrom::examples::avi {

class AudioBlockDecoder {
public:
    virtual ~AudioBlockDecoder() = default;

    // `blocks` holds whole blocks, each decoded on its own from its header;
    // `out` has room for all their samples. Returns the bytes written.
    virtual std::size_t Decode(std::span<const std::uint8_t> blocks, std::span<std::uint8_t> out) = 0;
};

}  // namespace kestrom::examples::avi
