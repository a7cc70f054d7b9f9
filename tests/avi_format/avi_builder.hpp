/*
 * Builds AVI files as byte vectors, in one pass from front to back. AviBuilder holds the
 * description of a file; Build appends headers, junk, chunks and index to a growing buffer,
 * writing zero for each list size and filling it in when the list is closed. The index comes last
 * because its entries need the chunk positions noted on the way. The free functions supply the
 * little-endian primitives and the format structures that go into a stream's strf.
 */
#pragma once

// A tiny AVI 1.0 writer for tests: headers, a movi list in the order given,
// and an idx1 with relative or absolute offsets. It records where it put
// things so that a test can damage exactly one field.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace avi_test {

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters without the terminator, so text must have at least four.
inline void PutFourCC(Bytes& b, const char* text) { b.insert(b.end(), text, text + 4); }
// Overwrites four existing bytes and never grows the vector; at + 4 must not exceed its size, as
// nothing checks it.
inline void SetU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The top byte is widened to unsigned before the shift, because a byte promotes to int and a value
// of 0x80 or more would be shifted into the sign bit.
inline std::uint32_t GetU32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// 40 bytes, with the width at offset 4 and the height at offset 8, which tests rely on when they
// damage a field. A negative height, which means rows stored top down, is kept as its two's
// complement bits.
inline Bytes BitmapInfoHeader(std::int32_t width, std::int32_t height, std::uint16_t bits,
                              std::uint32_t compression) {
    Bytes b;
    PutU32(b, 40);
    PutU32(b, static_cast<std::uint32_t>(width));
    PutU32(b, static_cast<std::uint32_t>(height));
    PutU16(b, 1);
    PutU16(b, bits);
    PutU32(b, compression);
    PutU32(b, 0);  // biSizeImage
    PutU32(b, 0);
    PutU32(b, 0);
    PutU32(b, 0);
    PutU32(b, 0);
    return b;
}

// 18 bytes followed by the extension. cbSize, at offset 16, is taken from the extension's real
// size, so a test that wants the two to disagree must patch the result.
inline Bytes WaveFormat(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t blockAlign,
                        std::uint16_t bits, const Bytes& extension = {}) {
    Bytes b;
    PutU16(b, tag);
    PutU16(b, channels);
    PutU32(b, rate);
    PutU32(b, rate * blockAlign);
    PutU16(b, blockAlign);
    PutU16(b, bits);
    PutU16(b, static_cast<std::uint16_t>(extension.size()));
    b.insert(b.end(), extension.begin(), extension.end());
    return b;
}

// Tests fill this with positional braces, so the order of the fields is part of its interface.
// Rate divided by scale gives the units per second: 30000 / 1001 is about 29.97.
struct TestStream {
    std::string type;  // "vids", "auds", "txts"
    std::uint32_t scale = 1;
    std::uint32_t rate = 10;
    std::uint32_t sampleSize = 0;
    Bytes format;
    // Build writes 48 bytes of fields and then resizes to this: 56 adds 8 zero bytes, while 40
    // cuts off the quality and the sample size.
    std::uint32_t strhSize = 56;
};

struct MoviChunk {
    // Must be below 100, since ChunkId writes it as two decimal digits.
    unsigned stream;
    std::string twocc;  // "dc", "db", "wb", "pc"
    Bytes data;
};

// Relative offsets count from the 'movi' type code, so the first chunk is at 4; absolute ones
// count from the start of the file. Both point at a chunk's header, not at its data.
enum class IndexOffsets { Relative, Absolute };

// Positions in the built file.
struct BuiltLayout {
    std::size_t riffSizeAt = 0;
    std::size_t hdrlSizeAt = 0;
    std::vector<std::size_t> strhAt;  // data of each stream's strh
    std::vector<std::size_t> strfAt;  // data of each stream's strf
    std::vector<std::size_t> strfSizeAt;
    std::size_t moviTypeAt = 0;
    // Each position is 8 bytes past the start of the chunk, after its id and size.
    std::vector<std::size_t> chunkDataAt;
    std::size_t idx1SizeAt = 0;
    std::size_t idx1DataAt = 0;  // entry i at idx1DataAt + 16 i: id, flags, offset, size
};

struct AviBuilder {
    std::uint32_t microSecondsPerFrame = 100000;
    bool writeMainHeader = true;
    bool writeMovi = true;
    bool writeIndex = true;
    IndexOffsets offsets = IndexOffsets::Relative;
    std::vector<TestStream> streams;
    std::vector<MoviChunk> chunks;

    // Does not change the builder, so the same description can be built again. layoutOut may be
    // null when the caller has nothing to damage.
    Bytes Build(BuiltLayout* layoutOut = nullptr) const {
        BuiltLayout layout;
        Bytes b;
        PutFourCC(b, "RIFF");
        layout.riffSizeAt = b.size();
        PutU32(b, 0);
        PutFourCC(b, "AVI ");

        const std::size_t hdrl = BeginList(b, "hdrl");
        layout.hdrlSizeAt = hdrl;
        if (writeMainHeader) {
            PutFourCC(b, "avih");
            PutU32(b, 56);
            PutU32(b, microSecondsPerFrame);
            // With the frame duration before them, these 13 zero fields make up the announced 4 +
            // 13 x 4 = 56 bytes.
            for (int i = 0; i < 13; ++i) PutU32(b, 0);
        }
        for (const TestStream& s : streams) {
            const std::size_t strl = BeginList(b, "strl");
            PutFourCC(b, "strh");
            PutU32(b, s.strhSize);
            layout.strhAt.push_back(b.size());
            Bytes strh;
            PutFourCC(strh, s.type.c_str());
            PutU32(strh, 0);  // handler
            PutU32(strh, 0);  // flags
            PutU32(strh, 0);  // priority, language
            PutU32(strh, 0);  // initial frames
            PutU32(strh, s.scale);
            PutU32(strh, s.rate);
            PutU32(strh, 0);  // start
            PutU32(strh, 0);  // length
            PutU32(strh, 0);  // suggested buffer size
            PutU32(strh, 0);  // quality
            PutU32(strh, s.sampleSize);
            strh.resize(s.strhSize, 0);
            b.insert(b.end(), strh.begin(), strh.end());
            PutFourCC(b, "strf");
            layout.strfSizeAt.push_back(b.size());
            PutU32(b, static_cast<std::uint32_t>(s.format.size()));
            layout.strfAt.push_back(b.size());
            b.insert(b.end(), s.format.begin(), s.format.end());
            // RIFF chunks start at even positions. The pad byte is not included in the chunk's
            // size field.
            if (s.format.size() & 1) b.push_back(0);
            EndList(b, strl);
        }
        EndList(b, hdrl);

        // Some junk between the lists, as real writers leave.
        PutFourCC(b, "JUNK");
        // Three bytes of data are announced and four written, the last being the pad byte, so a
        // parser that forgets the padding loses its way here.
        PutU32(b, 3);
        b.insert(b.end(), {0, 0, 0, 0});

        std::vector<std::uint32_t> chunkAt;  // chunk header positions
        if (writeMovi) {
            const std::size_t movi = BeginList(b, "movi");
            // BeginList returns the position of the size field, and the type code follows 4 bytes
            // later.
            layout.moviTypeAt = movi + 4;
            for (const MoviChunk& c : chunks) {
                chunkAt.push_back(static_cast<std::uint32_t>(b.size()));
                PutFourCC(b, ChunkId(c).c_str());
                PutU32(b, static_cast<std::uint32_t>(c.data.size()));
                layout.chunkDataAt.push_back(b.size());
                b.insert(b.end(), c.data.begin(), c.data.end());
                if (c.data.size() & 1) b.push_back(0);
            }
            EndList(b, movi);
        }

        if (writeIndex) {
            PutFourCC(b, "idx1");
            layout.idx1SizeAt = b.size();
            PutU32(b, static_cast<std::uint32_t>(16 * chunks.size()));
            layout.idx1DataAt = b.size();
            for (std::size_t i = 0; i < chunks.size(); ++i) {
                PutFourCC(b, ChunkId(chunks[i]).c_str());
                PutU32(b, 0x10);  // AVIIF_KEYFRAME
                // Without a movi list no chunk positions were recorded, so the index is still
                // written but with offset 0.
                const std::uint32_t at = chunkAt.empty() ? 0 : chunkAt[i];
                PutU32(b, offsets == IndexOffsets::Relative ? at - static_cast<std::uint32_t>(layout.moviTypeAt)
                                                            : at);
                PutU32(b, static_cast<std::uint32_t>(chunks[i].data.size()));
            }
        }
        // The RIFF size leaves out the 'RIFF' id and the size field itself, 8 bytes together. It
        // can be set only now that everything has been appended.
        SetU32(b, layout.riffSizeAt, static_cast<std::uint32_t>(b.size() - 8));
        if (layoutOut) *layoutOut = layout;
        return b;
    }

    // Stream 1 with "wb" becomes "01wb".
    static std::string ChunkId(const MoviChunk& c) {
        return std::string{static_cast<char>('0' + c.stream / 10), static_cast<char>('0' + c.stream % 10)} + c.twocc;
    }

private:
    // Returns the position of the list's size field.
    static std::size_t BeginList(Bytes& b, const char* type) {
        PutFourCC(b, "LIST");
        const std::size_t sizeAt = b.size();
        PutU32(b, 0);
        PutFourCC(b, type);
        return sizeAt;
    }
    // The size covers the type code and the content but not the size field itself, hence the 4; a
    // list without content gets size 4. Lists nest, so an inner list must be closed before the one
    // around it.
    static void EndList(Bytes& b, std::size_t sizeAt) {
        SetU32(b, sizeAt, static_cast<std::uint32_t>(b.size() - sizeAt - 4));
    }
};

// Values count up from first and wrap after 255. Different starting values let a test tell which
// chunk a byte came from.
inline Bytes Filled(std::size_t size, std::uint8_t first) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

// A small file with one video stream (stream 0, 4x2 BGR24) and one PCM audio
// stream (stream 1, 8-bit mono); frames and audio chunks interleaved.
inline AviBuilder SmallVideoAndAudio() {
    AviBuilder builder;
    builder.streams.push_back({"vids", 1001, 30000, 0, BitmapInfoHeader(4, 2, 24, 0)});
    builder.streams.push_back({"auds", 1, 11025, 1, WaveFormat(1, 1, 11025, 1, 8)});
    // A frame is 2 rows of 4 x 3 = 12 bytes, which needs no row padding. The audio chunks of 3, 5
    // and 4 bytes add up to 12, and the two odd sizes bring in pad bytes.
    builder.chunks = {
        {0, "db", Filled(24, 0x10)}, {1, "wb", Filled(3, 0xA0)},  {0, "db", Filled(24, 0x40)},
        {1, "wb", Filled(5, 0xB0)},  {0, "db", Filled(24, 0x70)}, {1, "wb", Filled(4, 0xC0)},
    };
    return builder;
}

}  // namespace avi_test
