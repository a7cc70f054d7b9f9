#pragma once

// An AVI file read through a ByteSource: RIFF 'AVI ' with LIST 'hdrl' and
// LIST 'movi', and for OpenDML (AVI 2.0) files the RIFF 'AVIX' parts after
// it, each with its own 'movi'. Chunks are found through the OpenDML index
// ('indx' and 'ix##') where a stream has one, else through 'idx1' when it
// covers the file, else by scanning the 'movi' lists once. Offsets are 64-bit
// throughout, so files past 4 GB read like small ones.
//
// Opening checks every size against the file, so the reads afterwards stay
// inside it; a malformed file is refused with the reason, never read past its
// end, and nothing is allocated beyond what the file's own bytes justify.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "avi_error.hpp"
#include "avi_streams.hpp"
#include "byte_source.hpp"

namespace kestrom::examples::avi {

class AviFile;

// The most RIFF parts (the first and its 'AVIX' parts) a file may have: 64
// TiB at the 1 GiB parts writers make, while a hostile file of empty parts
// is refused after a few thousand small reads.
inline constexpr std::size_t kMaxRiffParts = 65536;

// How a stream's chunks were found.
enum class AviIndexKind { None, OpenDml, Idx1, Scan };

struct AviOpenResult {
    std::unique_ptr<AviFile> file;  // null when refused
    AviError error = AviError::None;
};

class AviFile {
public:
    static AviOpenResult Open(std::unique_ptr<ByteSource> source);

    AviFile(const AviFile&) = delete;
    AviFile& operator=(const AviFile&) = delete;

    const std::optional<AviVideoStream>& Video() const { return _video; }
    const std::optional<AviAudioStream>& Audio() const { return _audio; }
    std::uint32_t MicroSecondsPerFrame() const { return _microSecondsPerFrame; }
    AviIndexKind VideoIndexKind() const { return _videoIndex; }
    AviIndexKind AudioIndexKind() const { return _audioIndex; }
    // RIFF parts: 1 for an AVI 1.0 file, 1 + the 'AVIX' parts for OpenDML.
    std::size_t RiffParts() const { return _riffParts; }
    // The frame count the headers declare: 'dmlh' for the whole file where
    // there is one, else 'avih' (which counts the first RIFF part only).
    std::uint32_t DeclaredTotalFrames() const { return _declaredTotalFrames; }

    // The video stream's rate from its 'strh' (dwRate / dwScale), reduced to
    // fit 32-bit values; the main header's frame duration when 'strh' gives
    // none; empty when neither does.
    std::optional<FrameRate> VideoFrameRate() const;

    // Byte count of frame n's picture; empty when n is out of range or no
    // picture has come by frame n.
    std::optional<std::uint32_t> FrameSize(std::size_t n) const;

    // Whether the index marks frame n's picture as a key frame (for a drop
    // frame, the picture it repeats); false out of range.
    bool IsKeyFrame(std::size_t n) const;

    // Copies frame n's chunk into the start of `out` and returns its size;
    // empty when FrameSize(n) is, when `out` is too small or the read fails.
    std::optional<std::uint32_t> ReadFrame(std::size_t n, std::span<std::uint8_t> out);

    // Copies audio stream bytes from stream position `position` across chunk
    // boundaries; returns the count copied, short at the end of the stream
    // or when a read fails.
    std::size_t ReadAudio(std::uint64_t position, std::span<std::uint8_t> out);

private:
    explicit AviFile(std::unique_ptr<ByteSource> source) : _source(std::move(source)) {}

    std::unique_ptr<ByteSource> _source;
    std::uint32_t _microSecondsPerFrame = 0;
    std::uint32_t _declaredTotalFrames = 0;
    std::size_t _riffParts = 0;
    AviIndexKind _videoIndex = AviIndexKind::None;
    AviIndexKind _audioIndex = AviIndexKind::None;
    std::optional<AviVideoStream> _video;
    std::optional<AviAudioStream> _audio;
};

}  // namespace kestrom::examples::avi
