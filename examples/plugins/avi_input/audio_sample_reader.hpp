#pragma once

// Reads an AVI audio stream by sample frame, as the plug-in delivers it: PCM
// copied as stored, block-coded audio decoded block by block. Every read
// starts decoding afresh at the block holding its first sample, so a read
// depends on its position only, never on the reads before it.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio_block_decoder.hpp"
#include "audio_layout.hpp"
#include "avi_file.hpp"

namespace kestrom::examples::avi {

class AudioSampleReader {
public:
    // `file` must have an audio stream and outlive the reader; `decoder` is
    // needed when the layout is decoded.
    AudioSampleReader(AviFile& file, AudioLayout layout, std::unique_ptr<AudioBlockDecoder> decoder);

    const AudioLayout& Layout() const { return _layout; }
    std::uint64_t SampleCount() const { return _sampleCount; }

    // Writes up to `length` delivered sample frames from `start` into `out`,
    // no more than fit; returns the count written. 0 at or past the end.
    std::uint64_t Read(std::uint64_t start, std::uint64_t length, std::span<std::uint8_t> out);

private:
    std::uint64_t ReadStored(std::uint64_t start, std::uint64_t count, std::span<std::uint8_t> out);
    std::uint64_t ReadDecoded(std::uint64_t start, std::uint64_t count, std::span<std::uint8_t> out);

    AviFile& _file;
    AudioLayout _layout;
    std::unique_ptr<AudioBlockDecoder> _decoder;
    std::uint64_t _storedBytes = 0;
    std::uint64_t _sampleCount = 0;
    std::vector<std::uint8_t> _blocks;   // stored blocks of one batch
    std::vector<std::uint8_t> _decoded;  // their PCM
};

}  // namespace kestrom::examples::avi
