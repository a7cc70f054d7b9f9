#pragma once

// Frames of a compressed AVI video stream decoded in whatever order they are
// asked for. Inter-frame codecs store key frames and, between them, frames
// that only build on the one before: a read that is not the next frame
// decodes forward from the nearest key frame at or before it (or from the
// last frame decoded, when that is nearer), and the same frame again comes
// from the copy kept. Drop frames (a chunk repeated by the index) repeat the
// picture without a decode.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "avi_file.hpp"
#include "vcm_decompressor.hpp"

namespace kestrom::examples::avi {

class DecodedVideo {
public:
    // `file` must have a video stream and outlive this; `maxChunkBytes`
    // bounds the chunks read (larger ones fail their frame).
    DecodedVideo(AviFile& file, std::unique_ptr<VcmDecompressor> decompressor, std::uint32_t maxChunkBytes);

    const std::vector<std::uint8_t>& OutputFormat() const { return _decompressor->OutputFormat(); }
    std::uint32_t FrameBytes() const { return _decompressor->FrameBytes(); }

    // Frame n into `out` (FrameBytes() bytes). False out of range, before any
    // picture, or when a decode fails; `out` is then left as it was.
    bool Read(std::size_t n, std::span<std::uint8_t> out);

private:
    bool SamePicture(std::size_t a, std::size_t b) const;
    bool DecodeChunk(std::size_t n);

    AviFile& _file;
    std::unique_ptr<VcmDecompressor> _decompressor;
    std::uint32_t _maxChunkBytes;
    std::vector<std::uint8_t> _chunk;
    std::vector<std::uint8_t> _picture;  // the frame decoded last
    bool _haveCurrent = false;
    std::size_t _current = 0;            // its number, when _haveCurrent
};

}  // namespace kestrom::examples::avi
