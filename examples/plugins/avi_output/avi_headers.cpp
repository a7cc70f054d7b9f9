/*
 * Builds the hdrl list of an AVI file in one growing byte vector. BuildHeaderList writes the main
 * header, then a list for each stream present, then the OpenDML room, all nested in the outer
 * list. A chunk is opened with a zero size and closed once its content is complete, so inner
 * chunks are closed before outer ones. The optional parts take the same number of bytes whether
 * filled or left as JUNK. The streams must already have passed StreamsAreValid, because rates are
 * used as divisors and sizes are narrowed without another check here.
 */
#include "avi_headers.hpp"

#include <algorithm>
#include <limits>

#include "little_endian.hpp"

namespace kestrom::examples::avi_output {

namespace {

constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kAvifIsInterleaved = 0x100;
constexpr std::uint32_t kDefaultQuality = 0xFFFFFFFFu;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint16_t kWaveFormatPcm = 1;
constexpr std::uint32_t kIndexHeaderBytes = 24;
// 24 + 16 * 256 makes 4120 content bytes, the same for an index with one entry as for a full one.
constexpr std::uint32_t kSuperIndexBytes = kIndexHeaderBytes + 16 * kMaxSuperIndexEntries;
constexpr std::uint32_t kDmlhBytes = 248;  // dwTotalFrames and 61 reserved values
constexpr std::uint8_t kIndexOfIndexes = 0x00;

// Saturates instead of wrapping, so a value too large for its field reads as the maximum and not
// as a small number.
std::uint32_t Clamp32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// The frame rectangle has signed 16-bit fields, so a width of 40000 is stored as 32767; the full
// size still stands in the main header and the bitmap header.
std::uint16_t ClampRect(std::int32_t value) {
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(value, 0, std::numeric_limits<std::int16_t>::max()));
}

// Writes `tag` and a size placeholder; returns the position of the size so
// that CloseChunk can fill it once the content is known.
std::size_t OpenChunk(std::vector<std::uint8_t>& out, std::uint32_t tag) {
    PutU32(out, tag);
    const std::size_t sizeAt = out.size();
    PutU32(out, 0);
    return sizeAt;
}

// The returned position lies before the list type, so the size filled in later counts those four
// bytes, as RIFF requires.
std::size_t OpenList(std::vector<std::uint8_t>& out, std::uint32_t listType) {
    const std::size_t sizeAt = OpenChunk(out, FourCC("LIST"));
    PutU32(out, listType);
    return sizeAt;
}

// The size leaves out the tag and the size field itself: with the field at 100 and the vector
// ending at 352, it is 248. No pad byte is added, so content must have an even length, as every
// chunk built here has; an odd one would need padding to keep the next chunk aligned.
void CloseChunk(std::vector<std::uint8_t>& out, std::size_t sizeAt) {
    PutU32At(out.data() + sizeAt, static_cast<std::uint32_t>(out.size() - sizeAt - 4));
}

// Multiplying before dividing keeps fractional rates exact until the final rounding down. A frame
// is at most 2^30 bytes and the rate is below 2^32, so the product fits in 64 bits.
std::uint64_t VideoBytesPerSecond(const AviVideoFormat& v) {
    return VideoFrameBytes(v) * v.rate / v.scale;
}

// The 32-bit product cannot wrap for accepted streams, since StreamsAreValid refuses a byte rate
// above 0xFFFFFFFF.
std::uint32_t AudioBytesPerSecond(const AviAudioFormat& a) { return a.sampleRate * AudioBlockAlign(a); }

void PutMainHeader(std::vector<std::uint8_t>& out, const AviStreams& streams, const AviTotals& totals) {
    const std::size_t at = OpenChunk(out, FourCC("avih"));
    std::uint64_t microSecPerFrame = 0;
    std::uint64_t maxBytesPerSec = 0;
    std::uint64_t suggestedBuffer = totals.largestAudioChunk;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (streams.video) {
        const AviVideoFormat& v = *streams.video;
        // Adding half the divisor rounds to the nearest microsecond: 30000 / 1001 frames per
        // second gives 33367, where plain division would give 33366.
        microSecPerFrame = (std::uint64_t{1000000} * v.scale + v.rate / 2) / v.rate;
        maxBytesPerSec += VideoBytesPerSecond(v);
        suggestedBuffer = std::max(suggestedBuffer, VideoFrameBytes(v));
        width = v.width;
        height = v.height;
    }
    if (streams.audio) maxBytesPerSec += AudioBytesPerSecond(*streams.audio);
    PutU32(out, Clamp32(microSecPerFrame));
    PutU32(out, Clamp32(maxBytesPerSec));
    PutU32(out, 0);  // dwPaddingGranularity
    PutU32(out, kAvifHasIndex | kAvifIsInterleaved);
    PutU32(out, totals.firstPartVideoFrames);
    PutU32(out, 0);  // dwInitialFrames
    PutU32(out, (streams.video ? 1u : 0u) + (streams.audio ? 1u : 0u));
    PutU32(out, Clamp32(suggestedBuffer));
    PutI32(out, width);
    PutI32(out, height);
    for (int i = 0; i < 4; ++i) PutU32(out, 0);  // dwReserved
    CloseChunk(out, at);
}

// Holds the strh fields that differ between streams; PutStreamHeader writes the others as
// constants. Audio leaves width and height at zero, which gives an empty frame rectangle.
struct StreamHeader {
    std::uint32_t type = 0;
    std::uint32_t handler = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t length = 0;
    std::uint32_t suggestedBuffer = 0;
    std::uint32_t sampleSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

void PutStreamHeader(std::vector<std::uint8_t>& out, const StreamHeader& h) {
    const std::size_t at = OpenChunk(out, FourCC("strh"));
    PutU32(out, h.type);
    PutU32(out, h.handler);
    PutU32(out, 0);  // dwFlags
    PutU16(out, 0);  // wPriority
    PutU16(out, 0);  // wLanguage
    PutU32(out, 0);  // dwInitialFrames
    PutU32(out, h.scale);
    PutU32(out, h.rate);
    PutU32(out, 0);  // dwStart
    PutU32(out, h.length);
    PutU32(out, h.suggestedBuffer);
    PutU32(out, kDefaultQuality);
    PutU32(out, h.sampleSize);
    PutU16(out, 0);  // rcFrame: left, top, right, bottom
    PutU16(out, 0);
    PutU16(out, ClampRect(h.width));
    PutU16(out, ClampRect(h.height));
    CloseChunk(out, at);
}

void PutJunk(std::vector<std::uint8_t>& out, std::uint32_t bytes) {
    PutU32(out, FourCC("JUNK"));
    PutU32(out, bytes);
    out.insert(out.end(), bytes, 0);
}

// 'indx', AVI_INDEX_OF_INDEXES, always sized for every entry it may hold.
void PutSuperIndex(std::vector<std::uint8_t>& out, std::uint32_t chunkId, const std::vector<SuperIndexEntry>* entries) {
    // The JUNK chunk has the same 8-byte header and 4120 content bytes as a filled index, so
    // swapping one for the other moves nothing behind it.
    if (entries == nullptr) return PutJunk(out, kSuperIndexBytes);
    const std::size_t at = OpenChunk(out, FourCC("indx"));
    // Four 32-bit values per entry, matching the 16 bytes written in the loop below.
    PutU16(out, 4);  // wLongsPerEntry
    out.push_back(0);  // bIndexSubType
    out.push_back(kIndexOfIndexes);
    PutU32(out, static_cast<std::uint32_t>(entries->size()));
    PutU32(out, chunkId);
    for (int i = 0; i < 3; ++i) PutU32(out, 0);  // dwReserved
    for (const SuperIndexEntry& e : *entries) {
        // The 64-bit position goes out low half first, which keeps the whole field little-endian.
        PutU32(out, static_cast<std::uint32_t>(e.position));
        PutU32(out, static_cast<std::uint32_t>(e.position >> 32));
        PutU32(out, e.size);
        PutU32(out, e.duration);
    }
    // Content starts 4 bytes after the size position, so this zero-fills the unused entries up to
    // the fixed length. The caller must pass at most kMaxSuperIndexEntries entries, because resize
    // would cut off more.
    out.resize(at + 4 + kSuperIndexBytes, 0);
    CloseChunk(out, at);
}

void PutOpenDmlList(std::vector<std::uint8_t>& out, const AviTotals& totals, bool openDml) {
    // 4 bytes of list type, 8 of dmlh header and 248 of content make 260, exactly what the odml
    // list below holds.
    if (!openDml) return PutJunk(out, 4 + 8 + kDmlhBytes);
    const std::size_t list = OpenList(out, FourCC("odml"));
    const std::size_t dmlh = OpenChunk(out, FourCC("dmlh"));
    // Counts the frames of all RIFF parts, unlike the main header, which counts the first part
    // only.
    PutU32(out, totals.videoFrames);
    out.insert(out.end(), kDmlhBytes - 4, 0);
    CloseChunk(out, dmlh);
    CloseChunk(out, list);
}

void PutVideoStream(std::vector<std::uint8_t>& out, const AviStreams& streams, const AviTotals& totals,
                    const OpenDmlHeaders* openDml) {
    const AviVideoFormat& v = *streams.video;
    const bool yuy2 = v.pixelFormat == AviPixelFormat::Yuy2;
    // The narrowing loses nothing, as VideoFrameBytes returns at most 1 GiB.
    const auto frameBytes = static_cast<std::uint32_t>(VideoFrameBytes(v));
    const std::size_t list = OpenList(out, FourCC("strl"));
    PutStreamHeader(out, StreamHeader{.type = FourCC("vids"),
                                      .handler = yuy2 ? FourCC("YUY2") : 0u,
                                      .scale = v.scale,
                                      .rate = v.rate,
                                      .length = totals.videoFrames,
                                      .suggestedBuffer = frameBytes,
                                      .sampleSize = 0,
                                      .width = v.width,
                                      .height = v.height});
    const std::size_t format = OpenChunk(out, FourCC("strf"));
    PutU32(out, 40);  // biSize of BITMAPINFOHEADER
    PutI32(out, v.width);
    // Positive: a BI_RGB frame lies bottom row first; FOURCC formats define
    // their own row order (YUY2 top row first) and take a positive height.
    PutI32(out, v.height);
    PutU16(out, 1);  // biPlanes
    // A YUY2 pair spends four bytes on two pixels, hence 16 bits per pixel.
    PutU16(out, yuy2 ? 16 : 24);
    PutU32(out, yuy2 ? FourCC("YUY2") : kBiRgb);
    PutU32(out, frameBytes);
    for (int i = 0; i < 4; ++i) PutU32(out, 0);  // pels per metre, colours used and important
    CloseChunk(out, format);
    // The index must name the same chunk id that the frames carry in the movi list, so both come
    // from VideoChunkId.
    PutSuperIndex(out, VideoChunkId(streams), openDml ? &openDml->video : nullptr);
    CloseChunk(out, list);
}

// Rate divided by scale gives sample frames per second: 16-bit stereo at 48000 Hz has scale 4 and
// rate 192000. The length is therefore counted in sample frames too, not in bytes.
void PutAudioStream(std::vector<std::uint8_t>& out, const AviStreams& streams, const AviTotals& totals,
                    const OpenDmlHeaders* openDml) {
    const AviAudioFormat& a = *streams.audio;
    const std::uint32_t blockAlign = AudioBlockAlign(a);
    const std::size_t list = OpenList(out, FourCC("strl"));
    // PCM counts in sample frames: scale = block, rate = bytes per second.
    PutStreamHeader(out, StreamHeader{.type = FourCC("auds"),
                                      .handler = 0,
                                      .scale = blockAlign,
                                      .rate = AudioBytesPerSecond(a),
                                      .length = totals.audioSamples,
                                      .suggestedBuffer = totals.largestAudioChunk,
                                      .sampleSize = blockAlign});
    const std::size_t format = OpenChunk(out, FourCC("strf"));
    PutU16(out, kWaveFormatPcm);
    PutU16(out, a.channels);
    PutU32(out, a.sampleRate);
    PutU32(out, AudioBytesPerSecond(a));
    // AudioBlockAlign has already refused anything above 0xFFFF, so the cast keeps the value.
    PutU16(out, static_cast<std::uint16_t>(blockAlign));
    PutU16(out, a.bitsPerSample);
    PutU16(out, 0);  // cbSize: no extra bytes
    CloseChunk(out, format);
    PutSuperIndex(out, AudioChunkId(streams), openDml ? &openDml->audio : nullptr);
    CloseChunk(out, list);
}

// The first character sits in the lowest byte, so a little-endian write puts the id in reading
// order: stream 1 with 'w' and 'b' becomes 0x62773130, "01wb". Two digits limit the stream number
// to 99.
std::uint32_t StreamChunkId(std::uint32_t stream, char kind1, char kind2) {
    return static_cast<std::uint32_t>('0' + stream / 10) | static_cast<std::uint32_t>('0' + stream % 10) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(kind1)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(kind2)) << 24;
}

}  // namespace

std::vector<std::uint8_t> BuildHeaderList(const AviStreams& streams, const AviTotals& totals,
                                          const OpenDmlHeaders* openDml) {
    std::vector<std::uint8_t> out;
    const std::size_t list = OpenList(out, FourCC("hdrl"));
    PutMainHeader(out, streams, totals);
    // Readers number streams by the order of their lists, so video must come before audio to match
    // the stream numbers in the chunk ids.
    if (streams.video) PutVideoStream(out, streams, totals, openDml);
    if (streams.audio) PutAudioStream(out, streams, totals, openDml);
    PutOpenDmlList(out, totals, openDml != nullptr);
    CloseChunk(out, list);
    return out;
}

std::uint32_t VideoChunkId(const AviStreams& streams) {
    const bool fourccFormat = streams.video && streams.video->pixelFormat == AviPixelFormat::Yuy2;
    return StreamChunkId(0, 'd', fourccFormat ? 'c' : 'b');
}

std::uint32_t AudioChunkId(const AviStreams& streams) { return StreamChunkId(streams.video ? 1 : 0, 'w', 'b'); }

}  // namespace kestrom::examples::avi_output
