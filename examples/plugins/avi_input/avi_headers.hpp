#pragma once

// Reads LIST 'hdrl': the main header's frame duration and, from the LIST
// 'strl' of each stream, the first video and the first audio stream's
// 'strh', 'strf' and OpenDML 'indx', and the OpenDML 'dmlh'. Their chunk
// lists stay empty; the index fills them.

#include <cstdint>
#include <optional>

#include "avi_error.hpp"
#include "avi_streams.hpp"
#include "byte_source.hpp"
#include "riff.hpp"

namespace kestrom::examples::avi {

// Stream numbers are two decimal digits in chunk ids.
inline constexpr unsigned kMaxStreams = 100;
// Largest 'strf' accepted: a 256-colour palette or codec set-up data is a few
// KiB; more than this is not a format block.
inline constexpr std::uint32_t kMaxFormatBytes = 1u << 20;
// AVISTREAMHEADER up to and including dwSampleSize.
inline constexpr std::uint32_t kMinStreamHeaderBytes = 48;
inline constexpr std::uint32_t kMainHeaderBytes = 56;
inline constexpr std::uint32_t kBitmapInfoHeaderBytes = 40;
// The 16-byte PCMWAVEFORMAT; WAVEFORMATEX adds cbSize.
inline constexpr std::uint32_t kMinWaveFormatBytes = 16;

struct AviHeaders {
    std::uint32_t microSecondsPerFrame = 0;
    std::uint32_t mainHeaderTotalFrames = 0;  // avih: frames of the first RIFF part only
    std::optional<std::uint32_t> openDmlTotalFrames;  // LIST 'odml' 'dmlh': frames of the whole file
    std::optional<AviVideoStream> video;
    std::optional<AviAudioStream> audio;
};

// `hdrl` is the LIST chunk whose type is 'hdrl'.
AviError ReadAviHeaders(ByteSource& source, const ChunkHeader& hdrl, AviHeaders& out);

}  // namespace kestrom::examples::avi
