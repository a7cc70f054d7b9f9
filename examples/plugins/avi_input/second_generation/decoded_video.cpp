#include "decoded_video.hpp"

#include <algorithm>

namespace kestrom::examples::avi {

DecodedVideo::DecodedVideo(AviFile& file, std::unique_ptr<VcmDecompressor> decompressor, std::uint32_t maxChunkBytes)
    : _file(file), _decompressor(std::move(decompressor)), _maxChunkBytes(maxChunkBytes),
      _picture(_decompressor->FrameBytes()) {}

// The index repeats a chunk for a drop frame: both frames show one picture.
bool DecodedVideo::SamePicture(std::size_t a, std::size_t b) const {
    const ChunkSpan& x = _file.Video()->frames[a];
    const ChunkSpan& y = _file.Video()->frames[b];
    return x.offset == y.offset && x.size == y.size;
}

bool DecodedVideo::DecodeChunk(std::size_t n) {
    const std::optional<std::uint32_t> size = _file.FrameSize(n);
    if (!size || *size > _maxChunkBytes) return false;
    _chunk.resize(*size);
    const std::optional<std::uint32_t> read = _file.ReadFrame(n, _chunk);
    if (!read) return false;
    return _decompressor->Decompress(std::span(_chunk).first(*read), _file.IsKeyFrame(n), _picture);
}

bool DecodedVideo::Read(std::size_t n, std::span<std::uint8_t> out) {
    const std::vector<ChunkSpan>& frames = _file.Video()->frames;
    if (n >= frames.size() || !_file.FrameSize(n) || out.size() < _picture.size()) return false;
    if (!_haveCurrent || _current != n) {
        std::size_t key = n;
        while (key > 0 && !_file.IsKeyFrame(key)) --key;
        // From the frame decoded last when it lies between the key frame and n.
        const bool onward = _haveCurrent && _current >= key && _current < n;
        std::size_t from = onward ? _current + 1 : key;
        bool decodedBefore = onward;
        for (std::size_t f = from; f <= n; ++f) {
            if (!_file.FrameSize(f)) continue;  // no picture yet
            if (decodedBefore && SamePicture(f, f - 1)) continue;
            // The picture kept is no longer any frame's until this decode succeeds.
            _haveCurrent = false;
            if (!DecodeChunk(f)) return false;
            decodedBefore = true;
        }
        if (!decodedBefore) return false;
        _haveCurrent = true;
        _current = n;
    }
    std::copy(_picture.begin(), _picture.end(), out.begin());
    return true;
}

}  // namespace kestrom::examples::avi
