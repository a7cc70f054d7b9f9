#pragma once

// Decodes block-coded audio through the system's Audio Compression Manager:
// one conversion stream from the stored format to 16-bit PCM, kept open for
// the file's life.

#include <memory>
#include <span>

#include "audio_block_decoder.hpp"

namespace kestrom::examples::avi {

class AcmBlockDecoder final : public AudioBlockDecoder {
public:
    // Both formats are WAVEFORMATEX blocks (18 + cbSize bytes). Empty when no
    // installed codec converts between them.
    static std::unique_ptr<AcmBlockDecoder> Open(std::span<const std::uint8_t> storedFormat,
                                                 std::span<const std::uint8_t> pcmFormat);

    AcmBlockDecoder(const AcmBlockDecoder&) = delete;
    AcmBlockDecoder& operator=(const AcmBlockDecoder&) = delete;
    ~AcmBlockDecoder() override;

    std::size_t Decode(std::span<const std::uint8_t> blocks, std::span<std::uint8_t> out) override;

private:
    explicit AcmBlockDecoder(void* stream) : _stream(stream) {}

    void* _stream;  // HACMSTREAM
};

}  // namespace kestrom::examples::avi
