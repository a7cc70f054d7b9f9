// The files the AVI writer produces, read back chunk by chunk.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "avi_writer.hpp"
#include "avi_writer/memory_sinks.hpp"
#include "avi_writer/written_avi.hpp"

namespace {

using namespace kestrom::examples::avi_output;
using namespace kestrom::examples::avi_output::testing;

// Steps by 7 modulo 256, so no value repeats within 256 bytes and a shifted block shows. Different
// seeds tell equally long blocks apart: seed 1 starts 1, 8, 15 and seed 50 starts 50, 57, 64.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 7 * i);
    return bytes;
}

std::vector<std::uint8_t> ChunkBytes(const Chunk& chunk) { return {chunk.data.begin(), chunk.data.end()}; }

constexpr AviVideoFormat kBgr3x2{.width = 3, .height = 2, .pixelFormat = AviPixelFormat::Bgr24BottomUp,
                                 .rate = 30000, .scale = 1001};
constexpr AviAudioFormat kStereo16{.sampleRate = 48000, .channels = 2, .bitsPerSample = 16};

TEST(AviWriterLayout, VideoAndAudioInterleaveInOrderWithHeadersAndIndexFilledIn) {
    MemorySink sink;
    AviWriter writer(sink, AviStreams{kBgr3x2, kStereo16});
    // Rows of 3 pixels are 9 bytes padded to 12: frames of 24 bytes.
    const std::vector<std::vector<std::uint8_t>> frames = {Pattern(24, 1), Pattern(24, 50), Pattern(24, 99)};
    // Five sample frames of 4 bytes here and three below: the audio length in the header must come
    // to 8, and the largest audio chunk to 20 bytes.
    const std::vector<std::uint8_t> audio1 = Pattern(5 * 4, 3);
    const std::vector<std::uint8_t> audio2 = Pattern(3 * 4, 9);
    ASSERT_EQ(writer.Start(), AviStatus::Ok);
    ASSERT_EQ(writer.AddVideoFrame(frames[0], true), AviStatus::Ok);
    ASSERT_EQ(writer.AddAudio(audio1), AviStatus::Ok);
    // The only frame not flagged as a key frame, so the index check at the end can tell flags
    // passed through from flags that are fixed.
    ASSERT_EQ(writer.AddVideoFrame(frames[1], false), AviStatus::Ok);
    ASSERT_EQ(writer.AddAudio(audio2), AviStatus::Ok);
    ASSERT_EQ(writer.AddVideoFrame(frames[2], true), AviStatus::Ok);
    ASSERT_EQ(writer.Finish(), AviStatus::Ok);
    // Must come before the bytes are moved out of the sink below.
    EXPECT_EQ(writer.BytesWritten(), sink.bytes_.size());

    const WrittenAvi avi(std::move(sink.bytes_));
    ExpectWellFormed(avi);
    if (HasFatalFailure()) return;

    const auto avih = avi.Avih().data;
    // 1000000 * 1001 / 30000 is 33366.67, so the expected value is rounded to nearest, not cut
    // off.
    EXPECT_EQ(ReadU32(avih, 0), 33367u) << "microseconds per frame at 30000/1001";
    // The video share is 720000 / 1001 = 719 in whole numbers and the audio share 48000 * 4 =
    // 192000, which makes 192719.
    EXPECT_EQ(ReadU32(avih, 4), 24u * 30000 / 1001 + 192000) << "bytes per second of both streams";
    EXPECT_EQ(ReadU32(avih, 12) & 0x10, 0x10u) << "AVIF_HASINDEX";
    EXPECT_EQ(ReadU32(avih, 16), 3u) << "total frames";
    EXPECT_EQ(ReadU32(avih, 24), 2u) << "streams";
    // The largest chunk of either stream: 24 bytes of video against 20 of audio.
    EXPECT_EQ(ReadU32(avih, 28), 24u) << "suggested buffer: the largest chunk";
    EXPECT_EQ(ReadU32(avih, 32), 3u);
    EXPECT_EQ(ReadU32(avih, 36), 2u);
    ASSERT_EQ(avi.Hdrl().ChildNames(), (std::vector<std::string>{"avih", "strl", "strl", "JUNK"}));

    const Chunk* video = avi.StreamList("vids");
    ASSERT_NE(video, nullptr);
    // Compares addresses, so it shows that the video list is the first strl itself and not merely
    // one like it.
    EXPECT_EQ(video, avi.Hdrl().All("strl")[0]) << "video is stream 0";
    const auto vstrh = video->Find("strh")->data;
    EXPECT_EQ(ReadU32(vstrh, 20), 1001u) << "scale";
    EXPECT_EQ(ReadU32(vstrh, 24), 30000u) << "rate";
    EXPECT_EQ(ReadU32(vstrh, 32), 3u) << "length in frames";
    EXPECT_EQ(ReadU32(vstrh, 36), 24u) << "suggested buffer";
    EXPECT_EQ(ReadU16(vstrh, 52), 3u) << "rcFrame right";
    EXPECT_EQ(ReadU16(vstrh, 54), 2u) << "rcFrame bottom";
    const auto bih = video->Find("strf")->data;
    ASSERT_EQ(bih.size(), 40u);
    EXPECT_EQ(ReadU32(bih, 0), 40u);
    EXPECT_EQ(ReadU32(bih, 4), 3u);
    EXPECT_EQ(ReadU32(bih, 8), 2u) << "positive height: bottom-up rows";
    EXPECT_EQ(ReadU16(bih, 12), 1u);
    EXPECT_EQ(ReadU16(bih, 14), 24u);
    EXPECT_EQ(ReadU32(bih, 16), 0u) << "BI_RGB";
    EXPECT_EQ(ReadU32(bih, 20), 24u) << "image size";

    const Chunk* audio = avi.StreamList("auds");
    ASSERT_NE(audio, nullptr);
    const auto astrh = audio->Find("strh")->data;
    // Rate divided by scale gives the units per second: 192000 / 4 = 48000 sample frames. The
    // length below counts in the same unit.
    EXPECT_EQ(ReadU32(astrh, 20), 4u) << "scale: one sample frame";
    EXPECT_EQ(ReadU32(astrh, 24), 192000u) << "rate: bytes per second";
    EXPECT_EQ(ReadU32(astrh, 32), 8u) << "length in sample frames";
    EXPECT_EQ(ReadU32(astrh, 36), 20u) << "suggested buffer: the largest audio chunk";
    EXPECT_EQ(ReadU32(astrh, 44), 4u) << "sample size";
    const auto wfx = audio->Find("strf")->data;
    // The 16 bytes of the PCM fields plus the 2-byte count of extra format bytes, which is checked
    // to be zero below.
    ASSERT_EQ(wfx.size(), 18u);
    EXPECT_EQ(ReadU16(wfx, 0), 1u) << "PCM";
    EXPECT_EQ(ReadU16(wfx, 2), 2u);
    EXPECT_EQ(ReadU32(wfx, 4), 48000u);
    EXPECT_EQ(ReadU32(wfx, 8), 192000u);
    EXPECT_EQ(ReadU16(wfx, 12), 4u);
    EXPECT_EQ(ReadU16(wfx, 14), 16u);
    EXPECT_EQ(ReadU16(wfx, 16), 0u) << "no extra format bytes";

    const auto& movi = avi.Movi().children;
    // Chunks must appear in the order of the calls, without reordering or merging. This is a fatal
    // check because the lines below index five children.
    ASSERT_EQ(avi.Movi().ChildNames(), (std::vector<std::string>{"00db", "01wb", "00db", "01wb", "00db"}));
    EXPECT_EQ(ChunkBytes(movi[0]), frames[0]);
    EXPECT_EQ(ChunkBytes(movi[1]), audio1);
    EXPECT_EQ(ChunkBytes(movi[2]), frames[1]);
    EXPECT_EQ(ChunkBytes(movi[3]), audio2);
    EXPECT_EQ(ChunkBytes(movi[4]), frames[2]);

    std::vector<std::uint32_t> flags;
    // The index covers both streams in file order, so the third flag belongs to the frame added
    // with false.
    for (const IndexEntry& entry : ReadIndex(*avi.Root().Find("idx1"))) flags.push_back(entry.flags);
    EXPECT_EQ(flags, (std::vector<std::uint32_t>{0x10, 0x10, 0, 0x10, 0x10}))
        << "video frames flagged as asked, every audio chunk a key";
}

TEST(AviWriterLayout, VideoOnlyYuy2IsStreamZeroWithFourccChunks) {
    MemorySink sink;
    // Width 5: an odd width still takes whole pixel pairs, 3 pairs of 4 bytes.
    const AviVideoFormat yuy2{.width = 5, .height = 2, .pixelFormat = AviPixelFormat::Yuy2, .rate = 25, .scale = 1};
    AviWriter writer(sink, AviStreams{yuy2, std::nullopt});
    // Three pixel pairs of 4 bytes make a 12-byte row, and two rows make 24 bytes.
    const std::vector<std::uint8_t> frame = Pattern(12 * 2, 5);
    ASSERT_EQ(writer.Start(), AviStatus::Ok);
    ASSERT_EQ(writer.AddVideoFrame(frame, true), AviStatus::Ok);
    ASSERT_EQ(writer.AddVideoFrame(frame, true), AviStatus::Ok);
    ASSERT_EQ(writer.Finish(), AviStatus::Ok);

    const WrittenAvi avi(std::move(sink.bytes_));
    ExpectWellFormed(avi);
    if (HasFatalFailure()) return;
    EXPECT_EQ(ReadU32(avi.Avih().data, 24), 1u) << "one stream";
    // 1000000 / 25 microseconds per frame.
    EXPECT_EQ(ReadU32(avi.Avih().data, 0), 40000u);
    EXPECT_EQ(avi.Hdrl().ChildNames(), (std::vector<std::string>{"avih", "strl", "JUNK"}));
    EXPECT_EQ(avi.StreamList("auds"), nullptr);
    const Chunk* video = avi.StreamList("vids");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(TagText(ReadU32(video->Find("strh")->data, 4)), "YUY2") << "handler";
    const auto bih = video->Find("strf")->data;
    EXPECT_EQ(ReadU16(bih, 14), 16u);
    EXPECT_EQ(TagText(ReadU32(bih, 16)), "YUY2");
    // The image size counts the padded-out pair: 2 rows of 12 bytes, not 5 * 2 * 2 = 20.
    EXPECT_EQ(ReadU32(bih, 20), 24u);
    EXPECT_EQ(avi.Movi().ChildNames(), (std::vector<std::string>{"00dc", "00dc"}));
}

TEST(AviWriterLayout, AudioOnlyIsStreamZeroAndOddChunksArePadded) {
    MemorySink sink;
    // 8-bit mono: one byte per sample frame, so odd chunk sizes arise.
    const AviAudioFormat mono8{.sampleRate = 8000, .channels = 1, .bitsPerSample = 8};
    AviWriter writer(sink, AviStreams{std::nullopt, mono8});
    // Blocks of 3 and 1 bytes need a pad byte and the block of 2 does not, so both cases occur,
    // and an odd block comes both before another chunk and at the end of the list.
    const std::vector<std::vector<std::uint8_t>> blocks = {Pattern(3, 1), Pattern(2, 2), Pattern(1, 3)};
    ASSERT_EQ(writer.Start(), AviStatus::Ok);
    for (const auto& block : blocks) ASSERT_EQ(writer.AddAudio(block), AviStatus::Ok);
    // The empty block must leave no chunk behind: the list of names below still has three entries.
    ASSERT_EQ(writer.AddAudio({}), AviStatus::Ok) << "nothing to write is no error";
    ASSERT_EQ(writer.Finish(), AviStatus::Ok);

    const WrittenAvi avi(std::move(sink.bytes_));
    // The reader refuses a missing or non-zero pad byte and odd offsets.
    ExpectWellFormed(avi);
    if (HasFatalFailure()) return;
    EXPECT_EQ(ReadU32(avi.Avih().data, 16), 0u) << "no video frames";
    EXPECT_EQ(ReadU32(avi.Avih().data, 24), 1u);
    EXPECT_EQ(avi.StreamList("vids"), nullptr);
    const Chunk* audio = avi.StreamList("auds");
    ASSERT_NE(audio, nullptr);
    // 3 + 2 + 1 samples; pad bytes must not be counted.
    EXPECT_EQ(ReadU32(audio->Find("strh")->data, 32), 6u) << "length in samples";
    ASSERT_EQ(avi.Movi().ChildNames(), (std::vector<std::string>{"00wb", "00wb", "00wb"}));
    // Chunk data must equal the block exactly, so the stored chunk size leaves the pad byte out.
    for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(ChunkBytes(avi.Movi().children[i]), blocks[i]);
    EXPECT_EQ(avi.Bytes().size() % 2, 0u);
}

// Start followed directly by Finish is a valid order of calls and must give a readable file, with
// both streams declared but no chunks and a frame count of zero.
TEST(AviWriterLayout, FileWithNoChunksStillHasAnEmptyIndex) {
    MemorySink sink;
    AviWriter writer(sink, AviStreams{kBgr3x2, kStereo16});
    ASSERT_EQ(writer.Start(), AviStatus::Ok);
    ASSERT_EQ(writer.Finish(), AviStatus::Ok);
    const WrittenAvi avi(std::move(sink.bytes_));
    ExpectWellFormed(avi);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(avi.Movi().children.empty());
    EXPECT_EQ(ReadU32(avi.Avih().data, 16), 0u);
}

}  // namespace
