/*
 * Checks AudioSampleReader against AVI files built in memory whose samples reveal where they came
 * from. NumberedBlockFile stores each block's number in its first bytes, PositionDecoder turns
 * that number into sample values, and the tests compare what Read delivers with the list from
 * Positions. A block that is lost, repeated or shifted therefore shows up as a wrong value. The
 * last test reads PCM, which is copied with no decoder at all.
 */
#include "audio_sample_reader.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "avi_builder.hpp"

namespace {

using namespace kestrom::examples::avi;
using namespace avi_test;

// Mono IMA-shaped blocks of 16 bytes: 25 samples each (1 in the 4-byte
// header, 8 in each further 4 bytes).
constexpr std::uint16_t kBlockAlign = 16;
// Follows from the block size: 1 + (16 - 4) x 2 = 25. It is also written into the stream's format,
// so it must change together with kBlockAlign.
constexpr std::uint32_t kSamplesPerBlock = 25;

// Decodes a block by its first two bytes, the block's number: sample i of
// block b becomes the 16-bit value b x 25 + i, so every delivered sample
// names its own position.
class PositionDecoder final : public AudioBlockDecoder {
public:
    // samplesDropped is how many samples at the end of the output buffer stay unwritten, which
    // imitates a decoder that returns less than was asked for.
    explicit PositionDecoder(std::size_t samplesDropped = 0) : _dropped(samplesDropped) {}
    std::size_t Decode(std::span<const std::uint8_t> blocks, std::span<std::uint8_t> out) override {
        ++calls;
        std::size_t written = 0;
        // Takes whole blocks only. A short last block therefore yields samples only if it arrives
        // filled up to 16 bytes.
        for (std::size_t b = 0; b + kBlockAlign <= blocks.size(); b += kBlockAlign) {
            const std::uint32_t number = blocks[b] | blocks[b + 1] << 8;
            for (std::uint32_t i = 0; i < kSamplesPerBlock; ++i) {
                // Values wrap at 65,536, which the 5000-block test passes; Positions narrows in
                // the same way, so the two still match.
                const std::uint16_t value = static_cast<std::uint16_t>(number * kSamplesPerBlock + i);
                // The inner min keeps the subtraction from wrapping below zero when the buffer is
                // smaller than the part to drop. With 3 samples dropped, a 200-byte buffer is
                // filled up to byte 194.
                if (written + 2 > out.size() - std::min(out.size(), 2 * _dropped)) return written;
                out[written++] = static_cast<std::uint8_t>(value);
                out[written++] = static_cast<std::uint8_t>(value >> 8);
            }
        }
        return written;
    }
    // Public so that a test can see into how many batches a read was split.
    int calls = 0;

private:
    std::size_t _dropped;
};

// An audio-only file of `blocks` numbered blocks plus `tailBytes` of a
// short last block, cut into chunks of `chunkBytes` that ignore block
// boundaries.
std::unique_ptr<AviFile> NumberedBlockFile(std::uint32_t blocks, std::uint32_t tailBytes, std::size_t chunkBytes) {
    Bytes stream;
    // Runs one step past the full blocks: the last pass appends the first tailBytes of a block
    // numbered `blocks`, or nothing when tailBytes is 0. The tail may be at most 16 bytes, and
    // needs 2 or more to carry its number.
    for (std::uint32_t b = 0; b <= blocks; ++b) {
        Bytes block(kBlockAlign, 0);
        block[0] = static_cast<std::uint8_t>(b);
        block[1] = static_cast<std::uint8_t>(b >> 8);
        stream.insert(stream.end(), block.begin(), block.begin() + (b < blocks ? kBlockAlign : tailBytes));
    }
    AviBuilder builder;
    Bytes extension;
    PutU16(extension, kSamplesPerBlock);
    // Scale and sample size are both the block size, and the rate is that of the format. The
    // fields are given by position, in the order TestStream declares them.
    builder.streams = {{"auds", kBlockAlign, 22050, kBlockAlign, WaveFormat(0x11, 1, 22050, kBlockAlign, 4, extension)}};
    for (std::size_t at = 0; at < stream.size(); at += chunkBytes) {
        const std::size_t end = std::min(stream.size(), at + chunkBytes);
        builder.chunks.push_back({0, "wb", Bytes(stream.begin() + at, stream.begin() + end)});
    }
    AviOpenResult opened = AviFile::Open(std::make_unique<MemoryByteSource>(builder.Build()));
    // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(opened.file) << ToString(opened.error);
    return std::move(opened.file);
}

// Joins little-endian byte pairs; bytes must hold at least 2 x count bytes.
std::vector<std::uint16_t> Samples(const Bytes& bytes, std::uint64_t count) {
    std::vector<std::uint16_t> samples;
    for (std::uint64_t i = 0; i < count; ++i) samples.push_back(static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return samples;
}

std::vector<std::uint16_t> Positions(std::uint64_t start, std::uint64_t count) {
    std::vector<std::uint16_t> positions;
    for (std::uint64_t i = 0; i < count; ++i) positions.push_back(static_cast<std::uint16_t>(start + i));
    return positions;
}

TEST(AudioSampleReaderDecoded, EveryWindowDeliversExactlyTheSamplesOfItsPositions) {
    // 9 bytes of the last block hold 1 + 8 samples.
    std::unique_ptr<AviFile> file = NumberedBlockFile(40, 8, 37);
    AudioSampleReader reader(*file, *DescribeAudio(file->Audio()->format), std::make_unique<PositionDecoder>());
    // 40 blocks give 1000 samples. The 8-byte tail has a 4-byte header with one sample and 4 more
    // bytes with eight, which makes 1009.
    ASSERT_EQ(reader.SampleCount(), 40u * kSamplesPerBlock + 9);

    struct Window { std::uint64_t start, length, expected; };
    // The windows sit on the edges: 24 and 25 straddle the first block boundary, 999 is the last
    // sample of the last full block, 990 has just 19 samples after it, and 1009 is the first
    // position past the end.
    for (const Window w : {Window{0, 1, 1}, Window{0, 25, 25}, Window{24, 2, 2}, Window{26, 100, 100},
                           Window{999, 1, 1}, Window{990, 100, 19}, Window{1008, 1, 1}, Window{1009, 1, 0},
                           Window{0, 5000, 1009}}) {
        // The 0xEE fill marks untouched bytes, so the check at the end of the loop notices writes
        // past the delivered samples.
        Bytes out(2 * w.length, 0xEE);
        const std::uint64_t got = reader.Read(w.start, w.length, out);
        ASSERT_EQ(got, w.expected) << "start " << w.start;
        EXPECT_EQ(Samples(out, got), Positions(w.start, got)) << "start " << w.start;
        for (std::size_t i = 2 * got; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "written past the samples";
    }
}

TEST(AudioSampleReaderDecoded, LongReadsAreDecodedInBatchesAndStayExact) {
    // 5000 blocks of 16 bytes are 80,000 stored bytes, more than one batch.
    std::unique_ptr<AviFile> file = NumberedBlockFile(5000, 0, 4096);
    auto decoder = std::make_unique<PositionDecoder>();
    // The reader takes ownership of the decoder, so this plain pointer is usable only as long as
    // the reader lives.
    PositionDecoder* seen = decoder.get();
    AudioSampleReader reader(*file, *DescribeAudio(file->Audio()->format), std::move(decoder));
    // Sample 82, which is 7 samples into block 3, so neither end of the read falls on a block
    // boundary: it stops at 82 + 124,750 = 124,832 of 125,000.
    const std::uint64_t start = 3 * kSamplesPerBlock + 7;
    const std::uint64_t length = 4990u * kSamplesPerBlock;
    Bytes out(2 * length);
    ASSERT_EQ(reader.Read(start, length, out), length);
    EXPECT_EQ(Samples(out, length), Positions(start, length));
    EXPECT_GT(seen->calls, 1);
}

TEST(AudioSampleReaderDecoded, SamplesADecoderLeavesOutAreSilent) {
    std::unique_ptr<AviFile> file = NumberedBlockFile(4, 0, 64);
    AudioSampleReader reader(*file, *DescribeAudio(file->Audio()->format), std::make_unique<PositionDecoder>(3));
    Bytes out(2 * 100, 0xEE);
    ASSERT_EQ(reader.Read(0, 100, out), 100u) << "positions stay exact";
    EXPECT_EQ(Samples(out, 97), Positions(0, 97));
    // Byte 194 is sample 97. The three samples left out must read as zero, not as the 0xEE the
    // buffer held before.
    EXPECT_EQ(Samples(Bytes(out.begin() + 194, out.end()), 3), std::vector<std::uint16_t>(3, 0));
}

TEST(AudioSampleReaderDecoded, WithoutADecoderNothingIsDelivered) {
    std::unique_ptr<AviFile> file = NumberedBlockFile(4, 0, 64);
    // This stream needs decoding, so without a decoder Read returns 0 rather than handing out
    // stored bytes.
    AudioSampleReader reader(*file, *DescribeAudio(file->Audio()->format), nullptr);
    Bytes out(20);
    EXPECT_EQ(reader.Read(0, 10, out), 0u);
}

TEST(AudioSampleReaderPcm, CopiesStoredSampleFramesAcrossChunks) {
    AviBuilder builder;
    builder.streams = {{"auds", 4, 48000, 4, WaveFormat(1, 2, 48000, 4, 16)}};
    Bytes stream = Filled(4 * 30 + 3, 0);  // 30 sample frames and a stray partial one
    // Chunks of 10 bytes do not line up with 4-byte sample frames; frame 2, bytes 8 to 11, is
    // split between the first two chunks.
    for (std::size_t at = 0; at < stream.size(); at += 10) {
        builder.chunks.push_back({0, "wb", Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + 10))});
    }
    AviOpenResult opened = AviFile::Open(std::make_unique<MemoryByteSource>(builder.Build()));
    ASSERT_TRUE(opened.file);
    AudioSampleReader reader(*opened.file, *DescribeAudio(opened.file->Audio()->format), nullptr);
    ASSERT_EQ(reader.SampleCount(), 30u);

    Bytes out(4 * 7);
    ASSERT_EQ(reader.Read(2, 7, out), 7u);
    // Sample frames 2 to 8 are the bytes from 8 up to 36.
    EXPECT_EQ(out, Bytes(stream.begin() + 8, stream.begin() + 36));
    EXPECT_EQ(reader.Read(28, 7, out), 2u) << "short at the end";
    EXPECT_EQ(reader.Read(30, 1, out), 0u);
    // 9 bytes have room for two whole 4-byte sample frames, and that limit applies although 100
    // were asked for.
    EXPECT_EQ(reader.Read(0, 100, std::span(out).first(9)), 2u) << "no more than the buffer holds";
}

}  // namespace
