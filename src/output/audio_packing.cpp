/*
 * Fills the job's audio buffer in one call, by plain copy or by sample conversion, reserving room
 * before any byte is written.
 */
#include "output/audio_packing.hpp"

#include <cstring>
#include <stdexcept>

#include "pixels/pcm16_to_float.hpp"

namespace kestrom::aviutl::plugins::output {

std::uint32_t PutAudioData(std::span<const std::uint8_t> bytes, AudioFormat format, HandOverBuffer& buffer) {
    if (format == AudioFormat::Pcm16) {
        const auto size = static_cast<std::uint32_t>(bytes.size());
        buffer.Reserve(size);
        // An empty span may carry a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (size > 0) std::memcpy(buffer.Data(), bytes.data(), size);
        return size;
    }
    // The division drops an odd last byte: 5 bytes give 2 samples, so 8 bytes out.
    const std::size_t samples = bytes.size() / 2;
    const std::uint64_t outBytes = static_cast<std::uint64_t>(samples) * 4;
    buffer.Reserve(static_cast<std::uint32_t>(outBytes));
    if (samples > 0 && !kernels::Pcm16ToFloat(bytes, buffer.First(static_cast<std::uint32_t>(outBytes)),
                                              static_cast<std::int64_t>(samples))) {
        throw std::logic_error("sample conversion refused a checked buffer");
    }
    return static_cast<std::uint32_t>(outBytes);
}

}  // namespace kestrom::aviutl::plugins::output
