/*
 * Turns a request for sample frames at a position into byte reads on the AVI file. Read clamps the
 * request to the stream and the caller's buffer, then either copies stored PCM or decodes. The
 * decoding path works in batches of whole blocks, cutting the wanted frames out of each one. Its
 * two scratch buffers are members reused by each batch, so reads on one reader must not overlap.
 */
#include "audio_sample_reader.hpp"

#include <algorithm>
#include <cstring>

namespace kestrom::examples::avi {
namespace {

// Blocks decoded per batch: about 64 KiB of stored audio, so scratch memory
// stays small whatever length is asked for.
constexpr std::uint64_t kBatchBytes = 64 * 1024;

}  // namespace

AudioSampleReader::AudioSampleReader(AviFile& file, AudioLayout layout, std::unique_ptr<AudioBlockDecoder> decoder)
    : _file(file), _layout(std::move(layout)), _decoder(std::move(decoder)) {
    // A file without audio gives zero bytes and so zero samples, which makes Read return 0 at
    // once.
    _storedBytes = _file.Audio() ? _file.Audio()->totalBytes : 0;
    _sampleCount = _layout.SampleCount(_storedBytes);
}

std::uint64_t AudioSampleReader::Read(std::uint64_t start, std::uint64_t length, std::span<std::uint8_t> out) {
    if (start >= _sampleCount || _layout.deliveredBlockAlign == 0) return 0;
    const std::uint64_t count =
        std::min({length, _sampleCount - start, std::uint64_t{out.size() / _layout.deliveredBlockAlign}});
    if (count == 0) return 0;
    if (!_layout.IsDecoded()) return ReadStored(start, count, out);
    if (!_decoder) return 0;
    return ReadDecoded(start, count, out);
}

std::uint64_t AudioSampleReader::ReadStored(std::uint64_t start, std::uint64_t count, std::span<std::uint8_t> out) {
    // For PCM the stored and delivered block sizes are equal, so Read's clamp already guarantees
    // that these bytes fit in the buffer.
    const std::size_t bytes = static_cast<std::size_t>(count * _layout.blockAlign);
    const std::size_t copied = _file.ReadAudio(start * _layout.blockAlign, out.first(bytes));
    // The division drops a trailing partial frame left by a short read.
    return copied / _layout.blockAlign;
}

std::uint64_t AudioSampleReader::ReadDecoded(std::uint64_t start, std::uint64_t count,
                                             std::span<std::uint8_t> out) {
    const std::uint64_t samplesPerBlock = _layout.samplesPerBlock;
    const std::uint64_t blockAlign = _layout.blockAlign;
    const std::uint64_t frameBytes = _layout.deliveredBlockAlign;
    const std::uint64_t batchBlocks = std::max<std::uint64_t>(1, kBatchBytes / blockAlign);
    const std::uint64_t end = start + count;

    std::uint64_t position = start;
    while (position < end) {
        const std::uint64_t firstBlock = position / samplesPerBlock;
        // With 505 samples per block, start 500 and count 10, end is 510 and the blocks are 509 /
        // 505 - 0 + 1 = 2.
        const std::uint64_t blocks = std::min((end - 1) / samplesPerBlock - firstBlock + 1, batchBlocks);
        const std::uint64_t storedAt = firstBlock * blockAlign;
        // Read keeps position below the sample count, so storedAt lies inside the stream and the
        // subtraction cannot wrap.
        const std::uint64_t wanted = std::min(blocks * blockAlign, _storedBytes - storedAt);

        // A short last block is padded with zeros to a whole one; only the
        // samples its real bytes hold are delivered.
        _blocks.assign(static_cast<std::size_t>(blocks * blockAlign), 0);
        // A short read ends the loop, and the frames of earlier batches are still returned.
        if (_file.ReadAudio(storedAt, std::span(_blocks).first(static_cast<std::size_t>(wanted))) != wanted) break;

        // Samples a decoder leaves out stay silent, so positions stay exact.
        _decoded.assign(static_cast<std::size_t>(blocks * samplesPerBlock * frameBytes), 0);
        _decoder->Decode(_blocks, _decoded);

        const std::uint64_t batchStart = firstBlock * samplesPerBlock;
        const std::uint64_t batchEnd = std::min(end, batchStart + blocks * samplesPerBlock);
        const std::uint64_t taken = batchEnd - position;
        // Only the first batch can start mid-block; later ones begin at a block boundary.
        std::memcpy(out.data() + (position - start) * frameBytes, _decoded.data() + (position - batchStart) * frameBytes,
                    static_cast<std::size_t>(taken * frameBytes));
        position = batchEnd;
    }
    return position - start;
}

}  // namespace kestrom::examples::avi
