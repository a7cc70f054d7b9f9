/*
 * Tests AviFile on small AVI files assembled in memory, so a case can state its input exactly. An
 * AviBuilder writes the bytes, OpenBytes wraps them in a MemoryByteSource and AviFile::Open gives
 * back either a file or an AviError; the helpers below then read frames and audio out for
 * comparison. The first tests read valid files, with one frame-rate table for the two headers a
 * rate can come from. The refusal table spoils one thing at a time and expects a particular error.
 * The last two tests sweep over whole files, cutting them at each length and changing each byte.
 */
#include "avi_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>

#include "avi_builder.hpp"

namespace {

using namespace kestrom::examples::avi;
using namespace avi_test;

// Takes the bytes by value and moves them into the source. A caller that passes a named buffer
// therefore keeps its own copy and can still compare against it after opening.
AviOpenResult OpenBytes(Bytes bytes) { return AviFile::Open(std::make_unique<MemoryByteSource>(std::move(bytes))); }

// Sizes the buffer from FrameSize, so the read gets exactly the room it asks for. A frame without
// a size gives an empty buffer. A failed read is recorded as a test failure but does not stop the
// caller.
Bytes FrameBytes(AviFile& file, std::size_t n) {
    Bytes out(file.FrameSize(n).value_or(0));
    const auto read = file.ReadFrame(n, out);
    EXPECT_TRUE(read.has_value()) << "frame " << n;
    return out;
}

Bytes AudioBytes(AviFile& file, std::uint64_t position, std::size_t count) {
    Bytes out(count);
    // ReadAudio fills the full buffer first and returns how many bytes it delivered; the resize
    // then cuts off the rest. A short read thus shows as a shorter result, not as trailing zeros.
    out.resize(file.ReadAudio(position, out));
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Index entries may count their offsets from the movi list or from the start of the file. The same
// assertions run on both forms, so the form must make no difference to what is read.
class IndexOffsetForms : public testing::TestWithParam<IndexOffsets> {};

TEST_P(IndexOffsetForms, FramesAndAudioComeFromTheChunksTheIndexNames) {
    AviBuilder builder = SmallVideoAndAudio();
    builder.offsets = GetParam();
    AviOpenResult opened = OpenBytes(builder.Build());
    ASSERT_EQ(opened.error, AviError::None) << ToString(opened.error);
    AviFile& file = *opened.file;

    ASSERT_TRUE(file.Video());
    EXPECT_EQ(file.Video()->number, 0u);
    EXPECT_EQ(file.Video()->format, BitmapInfoHeader(4, 2, 24, 0));
    ASSERT_EQ(file.Video()->frames.size(), 3u);
    // A row of 4 pixels at 24 bits is 12 bytes, already a multiple of 4, and two rows make 24.
    EXPECT_EQ(FrameBytes(file, 0), Filled(24, 0x10));
    EXPECT_EQ(FrameBytes(file, 2), Filled(24, 0x70));
    // Frames count from 0, so 3 is the first number past the end.
    EXPECT_FALSE(file.FrameSize(3));

    ASSERT_TRUE(file.Audio());
    EXPECT_EQ(file.Audio()->number, 1u);
    EXPECT_EQ(file.Audio()->format, WaveFormat(1, 1, 11025, 1, 8));
    EXPECT_EQ(file.Audio()->totalBytes, 12u);
    // The expected bytes differ from chunk to chunk, so a wrong order or a lost boundary shows: 3
    // + 5 + 4 = 12.
    EXPECT_EQ(AudioBytes(file, 0, 12), Concat({Filled(3, 0xA0), Filled(5, 0xB0), Filled(4, 0xC0)}));
}

INSTANTIATE_TEST_SUITE_P(Both, IndexOffsetForms, testing::Values(IndexOffsets::Relative, IndexOffsets::Absolute),
                         [](const auto& info) {
                             return info.param == IndexOffsets::Relative ? "RelativeToMovi" : "Absolute";
                         });

TEST(AviFileAudio, ReadsSpanChunkBoundariesAndStopAtTheEnd) {
    AviOpenResult opened = OpenBytes(SmallVideoAndAudio().Build());
    ASSERT_TRUE(opened.file);
    AviFile& file = *opened.file;
    // Chunks: A0 A1 A2 | B0..B4 | C0..C3
    EXPECT_EQ(AudioBytes(file, 2, 8), Bytes({0xA2, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xC0, 0xC1}));
    // Position 3 is the first byte after a chunk of 3, so it must come from the second chunk and
    // not be taken for the end of the first.
    EXPECT_EQ(AudioBytes(file, 3, 1), Bytes({0xB0}));
    EXPECT_EQ(AudioBytes(file, 10, 100), Bytes({0xC2, 0xC3})) << "short at the end of the stream";
    EXPECT_TRUE(AudioBytes(file, 12, 4).empty());
    // The largest position plus 4 wraps round to 3 in 64 bits. An end worked out by plain addition
    // would look as if it lay inside the stream.
    EXPECT_TRUE(AudioBytes(file, ~0ull, 4).empty());
}

TEST(AviFileFrames, EmptyChunksRepeatThePictureBeforeThem) {
    AviBuilder builder = SmallVideoAndAudio();
    // The two pictures have different lengths and fill values, so a repeat of the wrong one is
    // noticed by either. Frames 1 to 3 must give the 7 bytes and frames 4 and 5 the 9 bytes.
    builder.chunks = {{0, "dc", {}},          {0, "dc", Filled(7, 1)}, {0, "dc", {}},
                      {0, "dc", {}},          {0, "dc", Filled(9, 50)}, {0, "dc", {}}};
    AviOpenResult opened = OpenBytes(builder.Build());
    ASSERT_TRUE(opened.file);
    AviFile& file = *opened.file;
    // Empty chunks still count as frames; dropping them would shift the later pictures in time.
    ASSERT_EQ(file.Video()->frames.size(), 6u);
    EXPECT_FALSE(file.FrameSize(0)) << "no picture has come yet";
    // Larger than both pictures, so the refusal of frame 0 cannot come from a lack of room.
    Bytes buffer(64);
    EXPECT_FALSE(file.ReadFrame(0, buffer));
    for (std::size_t n : {1, 2, 3}) EXPECT_EQ(FrameBytes(file, n), Filled(7, 1)) << n;
    for (std::size_t n : {4, 5}) EXPECT_EQ(FrameBytes(file, n), Filled(9, 50)) << n;
}

TEST(AviFileFrames, AFrameLargerThanTheBufferIsNotRead) {
    AviOpenResult opened = OpenBytes(SmallVideoAndAudio().Build());
    ASSERT_TRUE(opened.file);
    // One byte less than the 24 a frame needs. The fill value shows afterwards that no part of the
    // frame was written before the refusal.
    Bytes small(23, 0xEE);
    EXPECT_FALSE(opened.file->ReadFrame(0, small));
    EXPECT_EQ(small, Bytes(23, 0xEE));
}

TEST(AviFileStreams, KeepsTheFirstVideoAndAudioStreamAndSkipsOtherChunks) {
    AviBuilder builder;
    // The wanted streams are neither first in the file nor alone of their kind: video is number 2
    // and audio number 1. Their numbers must be positions among all streams, since chunk ids refer
    // to those.
    builder.streams = {{"txts", 1, 1, 0, Bytes(4)},
                       {"auds", 1, 8000, 1, WaveFormat(1, 1, 8000, 1, 8)},
                       {"vids", 1, 25, 0, BitmapInfoHeader(2, 2, 32, 0)},
                       {"vids", 1, 50, 0, BitmapInfoHeader(8, 8, 32, 0)},
                       {"auds", 1, 8000, 1, WaveFormat(1, 2, 8000, 2, 8)}};
    // Of these, stream 2's 'dc' and 'db' chunks are its two frames, and the 2 bytes of stream 1's
    // 'wb' are the audio. Taking in stream 4 would make the audio total 8, and taking in stream
    // 1's 'dc' would make it 4.
    builder.chunks = {{0, "tx", Bytes(4)},        {2, "pc", Bytes(4)},        {2, "dc", Filled(16, 1)},
                      {3, "dc", Filled(256, 2)}, {1, "wb", Filled(2, 3)},    {4, "wb", Filled(6, 4)},
                      {2, "db", Filled(16, 5)},  {1, "dc", Filled(2, 6)}};
    AviOpenResult opened = OpenBytes(builder.Build());
    ASSERT_TRUE(opened.file) << ToString(opened.error);
    AviFile& file = *opened.file;
    EXPECT_EQ(file.Video()->number, 2u);
    EXPECT_EQ(file.Video()->header.rate, 25u);
    ASSERT_EQ(file.Video()->frames.size(), 2u) << "palette changes and other streams' chunks are not frames";
    EXPECT_EQ(FrameBytes(file, 1), Filled(16, 5));
    EXPECT_EQ(file.Audio()->number, 1u);
    EXPECT_EQ(file.Audio()->totalBytes, 2u) << "a 'dc' chunk of the audio stream is not audio";
}

TEST(AviFileStreams, AudioOnlyAndVideoOnlyFilesOpen) {
    AviBuilder audioOnly;
    audioOnly.streams = {{"auds", 1, 8000, 1, WaveFormat(1, 1, 8000, 1, 8)}};
    audioOnly.chunks = {{0, "wb", Filled(10, 0)}};
    AviOpenResult a = OpenBytes(audioOnly.Build());
    ASSERT_TRUE(a.file);
    EXPECT_FALSE(a.file->Video());
    EXPECT_FALSE(a.file->VideoFrameRate());
    EXPECT_EQ(a.file->Audio()->totalBytes, 10u);

    AviBuilder videoOnly;
    // The negative height marks a top-down picture, which is valid and must open.
    videoOnly.streams = {{"vids", 1, 25, 0, BitmapInfoHeader(2, -2, 32, 0)}};
    videoOnly.chunks = {{0, "dc", Filled(16, 0)}};
    AviOpenResult v = OpenBytes(videoOnly.Build());
    ASSERT_TRUE(v.file);
    EXPECT_FALSE(v.file->Audio());
    Bytes audio(4);
    // Without an audio stream a read delivers nothing, the same answer as at the end of a stream.
    EXPECT_EQ(v.file->ReadAudio(0, audio), 0u);
}

// Remembers the largest single read, for what opening a file costs.
class ReadRecordingSource final : public ByteSource {
public:
    // The source is handed over to the file, so the record lives with the caller and is held here
    // by reference. That variable must outlive the opened file.
    explicit ReadRecordingSource(Bytes bytes, std::size_t& largest) : _bytes(std::move(bytes)), _largest(largest) {}
    std::uint64_t Size() const override { return _bytes.Size(); }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // Noted before the read is passed on, so a request that fails counts too.
        _largest = std::max(_largest, out.size());
        return _bytes.ReadAt(offset, out);
    }

private:
    MemoryByteSource _bytes;
    std::size_t& _largest;
};

// A stream header may declare any size; the reader needs its first 48
// bytes and reads those only.
TEST(AviFileStreams, ALongStreamHeaderIsReadOnlyAsFarAsItsFields) {
    AviBuilder builder = SmallVideoAndAudio();
    // Declares 4 MiB for the video stream's header.
    builder.streams[0].strhSize = 4u << 20;
    std::size_t largest = 0;
    AviOpenResult opened = AviFile::Open(std::make_unique<ReadRecordingSource>(builder.Build(), largest));
    ASSERT_TRUE(opened.file) << ToString(opened.error);
    EXPECT_EQ(opened.file->Video()->header.rate, builder.streams[0].rate);
    // The bound covers the other reads of opening as well, so it is looser than 48 bytes, yet a
    // read of the whole declared header would be 1024 times larger.
    EXPECT_LE(largest, 4096u);
}

TEST(AviFileStreams, IndexListEntriesAreSkipped) {
    AviBuilder builder = SmallVideoAndAudio();
    BuiltLayout layout;
    Bytes bytes = builder.Build(&layout);
    // Make the first entry a 'rec ' list entry with a meaningless offset;
    // the offset form is then found from the second entry.
    std::memcpy(&bytes[layout.idx1DataAt], "rec ", 4);
    SetU32(bytes, layout.idx1DataAt + 4, 0x1);
    // An index entry is 16 bytes: id, flags at 4, offset at 8, size at 12. This offset lies far
    // outside the file, so opening succeeds only if the entry is passed over before its offset is
    // checked.
    SetU32(bytes, layout.idx1DataAt + 8, 0x7FFFFFFF);
    AviOpenResult opened = OpenBytes(bytes);
    ASSERT_TRUE(opened.file) << ToString(opened.error);
    // The overwritten entry was that of the first frame, which leaves two of the three.
    EXPECT_EQ(opened.file->Video()->frames.size(), 2u);
}

struct RateCase {
    const char* name;
    std::uint32_t rate, scale, microSeconds;
    // Base and scale, or empty where neither header yields a rate.
    std::optional<std::pair<std::int32_t, std::int32_t>> expected;
};

class VideoFrameRates : public testing::TestWithParam<RateCase> {};

TEST_P(VideoFrameRates, ComeFromTheStreamHeaderOrTheMainHeader) {
    const RateCase& c = GetParam();
    AviBuilder builder = SmallVideoAndAudio();
    builder.streams[0].rate = c.rate;
    builder.streams[0].scale = c.scale;
    builder.microSecondsPerFrame = c.microSeconds;
    AviOpenResult opened = OpenBytes(builder.Build());
    ASSERT_TRUE(opened.file);
    const std::optional<FrameRate> rate = opened.file->VideoFrameRate();
    // Stops on a mismatch; where both are empty there is nothing further to compare.
    ASSERT_EQ(rate.has_value(), c.expected.has_value());
    if (rate) {
        EXPECT_EQ(rate->base, c.expected->first);
        EXPECT_EQ(rate->scale, c.expected->second);
    }
}

// Results must fit signed 32-bit numbers, checked after reduction: 3000000000/100000000 is too
// large as stored but reduces to 30/1, while 0xFFFFFFFF/1 cannot be reduced and gives way to the
// main header. There the rate is 1000000 over the microseconds per frame, so 40000 gives 25/1, and
// 33367 shares no factor with 1000000 and stays. Cases that need no fallback set the microseconds
// to 0, so it cannot supply the answer by accident.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoFrameRates,
    testing::Values(RateCase{"NtscKeptAsIs", 30000, 1001, 0, std::pair{30000, 1001}},
                    RateCase{"Reduced", 2500, 100, 0, std::pair{25, 1}},
                    RateCase{"TooLargeUntilReduced", 3000000000u, 100000000u, 0, std::pair{30, 1}},
                    RateCase{"ZeroScaleFallsBackToMainHeader", 25, 0, 40000, std::pair{25, 1}},
                    RateCase{"ZeroRateFallsBackToMainHeader", 0, 1, 33367, std::pair{1000000, 33367}},
                    RateCase{"TooLargeFallsBackToMainHeader", 0xFFFFFFFFu, 1, 40000, std::pair{25, 1}},
                    RateCase{"NothingToGoBy", 0, 0, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Refusals: each case damages one thing of a valid file.

struct RefusalCase {
    const char* name;
    // Either hook may be null, which leaves an empty function that the test skips. Use this one
    // where the builder should lay out the changed file consistently, and the next to overwrite
    // finished bytes.
    std::function<void(AviBuilder&)> change;                        // before building
    std::function<void(Bytes&, const BuiltLayout&)> damage;         // after building
    AviError expected;
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, GiveTheReasonAndNoFile) {
    const RefusalCase& c = GetParam();
    AviBuilder builder = SmallVideoAndAudio();
    if (c.change) c.change(builder);
    // The layout records where fields ended up in this particular build, so it is filled after the
    // change and before the damage that relies on it.
    BuiltLayout layout;
    Bytes bytes = builder.Build(&layout);
    if (c.damage) c.damage(bytes, layout);
    AviOpenResult opened = OpenBytes(bytes);
    EXPECT_FALSE(opened.file);
    EXPECT_EQ(opened.error, c.expected) << ToString(opened.error);
}

// Overwrites one 32-bit field of the video format, given its byte offset in the BITMAPINFOHEADER:
// 0 is the header's size, 4 the width, 8 the height.
const auto kStream0 = [](Bytes& b, const BuiltLayout& l, std::size_t field, std::uint32_t v) {
    SetU32(b, l.strfAt[0] + field, v);
};

// Sizes sit just past a limit where possible: a video format of 39 bytes against the 40 of its
// header, or a last chunk of 4 bytes declared as 5. Height 0x80000000 is the one negative value
// whose magnitude does not fit 32 signed bits. Offset 0xFFFFFFF8 plus an 8-byte chunk header wraps
// to 0 in 32 bits. Damage to the first index entry gives BadIndex, because the offset form is
// settled from it; damage to later entries gives IndexOutsideMovi.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    testing::Values(
        RefusalCase{"Empty", nullptr, [](Bytes& b, const BuiltLayout&) { b.clear(); }, AviError::NotRiffAvi},
        RefusalCase{"NotRiff", nullptr, [](Bytes& b, const BuiltLayout&) { b[3] = 'X'; }, AviError::NotRiffAvi},
        RefusalCase{"WaveNotAvi", nullptr, [](Bytes& b, const BuiltLayout&) { std::memcpy(&b[8], "WAVE", 4); },
                    AviError::NotRiffAvi},
        RefusalCase{"RiffSizeTooSmall", nullptr, [](Bytes& b, const BuiltLayout& l) { SetU32(b, l.riffSizeAt, 2); },
                    AviError::NotRiffAvi},
        RefusalCase{"RiffSizePastTheEnd", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { SetU32(b, l.riffSizeAt, GetU32(b, l.riffSizeAt) + 2); },
                    AviError::Truncated},
        RefusalCase{"LastBytesCut", nullptr, [](Bytes& b, const BuiltLayout&) { b.pop_back(); },
                    AviError::Truncated},
        RefusalCase{"HeaderListPastRiff", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { SetU32(b, l.hdrlSizeAt, 0xFFFFFFF0u); }, AviError::BadChunk},
        RefusalCase{"FormatPastItsList", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { SetU32(b, l.strfSizeAt[0], 0x7FFFFFFF); },
                    AviError::BadChunk},
        RefusalCase{"IndexSizePastRiff", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { SetU32(b, l.idx1SizeAt, 0xFFFFFFF0u); }, AviError::BadChunk},
        RefusalCase{"NoMainHeader", [](AviBuilder& a) { a.writeMainHeader = false; }, nullptr,
                    AviError::MissingHeaders},
        RefusalCase{"ShortStreamHeader", [](AviBuilder& a) { a.streams[1].strhSize = 40; }, nullptr,
                    AviError::BadStreamHeader},
        RefusalCase{"ShortVideoFormat", [](AviBuilder& a) { a.streams[0].format.resize(39); }, nullptr,
                    AviError::BadStreamHeader},
        RefusalCase{"ShortAudioFormat", [](AviBuilder& a) { a.streams[1].format.resize(14); }, nullptr,
                    AviError::BadStreamHeader},
        RefusalCase{"HugeFormat", [](AviBuilder& a) { a.streams[1].format.resize((1u << 20) + 2); }, nullptr,
                    AviError::BadStreamHeader},
        RefusalCase{"BitmapHeaderSizeBeyondFormat", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { kStream0(b, l, 0, 44); }, AviError::BadVideoFormat},
        RefusalCase{"BitmapHeaderSizeTooSmall", nullptr, [](Bytes& b, const BuiltLayout& l) { kStream0(b, l, 0, 12); },
                    AviError::BadVideoFormat},
        RefusalCase{"ZeroWidth", nullptr, [](Bytes& b, const BuiltLayout& l) { kStream0(b, l, 4, 0); },
                    AviError::BadVideoFormat},
        RefusalCase{"ZeroHeight", nullptr, [](Bytes& b, const BuiltLayout& l) { kStream0(b, l, 8, 0); },
                    AviError::BadVideoFormat},
        RefusalCase{"HeightWithoutMagnitude", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { kStream0(b, l, 8, 0x80000000u); }, AviError::BadVideoFormat},
        RefusalCase{"NoVideoOrAudio",
                    [](AviBuilder& a) {
                        // Streams and chunks are replaced together, so no chunk names a stream
                        // that is gone and the lack of video and audio remains the one fault.
                        a.streams = {{"txts", 1, 1, 0, Bytes(4)}};
                        a.chunks = {{0, "tx", Bytes(4)}};
                    },
                    nullptr, AviError::NoStreams},
        RefusalCase{"NoMovi", [](AviBuilder& a) { a.writeMovi = false; }, nullptr, AviError::MissingMovi},
        RefusalCase{"FirstEntryMatchesNoChunk", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { SetU32(b, l.idx1DataAt + 8, GetU32(b, l.idx1DataAt + 8) + 2); },
                    AviError::BadIndex},
        RefusalCase{"FirstEntryIdDiffers", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { std::memcpy(&b[l.idx1DataAt], "01wb", 4); },
                    AviError::BadIndex},
        RefusalCase{"EntryOffsetPastMovi", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { SetU32(b, l.idx1DataAt + 16 * 2 + 8, 0x00FFFFFF); },
                    AviError::IndexOutsideMovi},
        RefusalCase{"EntryOffsetWrapsAround", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { SetU32(b, l.idx1DataAt + 16 * 3 + 8, 0xFFFFFFF8u); },
                    AviError::IndexOutsideMovi},
        RefusalCase{"EntrySizePastMovi", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { SetU32(b, l.idx1DataAt + 16 * 5 + 12, 0xFFFFFFFFu); },
                    AviError::IndexOutsideMovi},
        RefusalCase{"EntryEndsOneBytePastMovi", nullptr,
                    [](Bytes& b, const BuiltLayout& l) { SetU32(b, l.idx1DataAt + 16 * 5 + 12, 5); },
                    AviError::IndexOutsideMovi}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AviFileRobustness, EveryTruncationIsRefused) {
    const Bytes whole = SmallVideoAndAudio().Build();
    // Runs from the empty file to one byte short; the full length is left out because it is valid.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        AviOpenResult opened = OpenBytes(Bytes(whole.begin(), whole.begin() + size));
        EXPECT_FALSE(opened.file) << "cut to " << size << " bytes";
    }
}

// Damages every byte in turn. Whatever opens must keep every chunk it names
// inside the file, and reading all of it must stay in bounds (the sanitizers
// of the native build watch the reads).
TEST(AviFileRobustness, DamagedBytesNeverLeadOutsideTheFile) {
    const Bytes whole = SmallVideoAndAudio().Build();
    for (std::size_t at = 0; at < whole.size(); ++at) {
        // Inverting the bits makes a large change and adding one a small one, which reaches
        // off-by-one limits; 0xFF wraps to 0.
        for (std::uint8_t value : {std::uint8_t(whole[at] ^ 0xFF), std::uint8_t(whole[at] + 1)}) {
            Bytes damaged = whole;
            damaged[at] = value;
            // Opens a copy, so the size of the damaged buffer can still be used for the bounds
            // below.
            AviOpenResult opened = OpenBytes(damaged);
            // Either outcome is allowed. A changed picture or sample byte leaves a valid file,
            // while a changed size or id may be refused.
            if (!opened.file) continue;
            AviFile& file = *opened.file;
            if (file.Video()) {
                for (std::size_t n = 0; n < file.Video()->frames.size(); ++n) {
                    const ChunkSpan& f = file.Video()->frames[n];
                    ASSERT_LE(f.offset + f.size, damaged.size()) << "byte " << at;
                    Bytes frame(f.size);
                    // A frame with no picture before it has nothing to read and ReadFrame refuses
                    // it, so empty spans are not asked for.
                    if (f.size > 0) {
                        ASSERT_TRUE(file.ReadFrame(n, frame)) << "byte " << at;
                    }
                }
            }
            if (file.Audio()) {
                for (const ChunkSpan& c : file.Audio()->chunks) ASSERT_LE(c.offset + c.size, damaged.size());
                Bytes audio(static_cast<std::size_t>(file.Audio()->totalBytes));
                // One read across all chunks must deliver the full declared total, which ties
                // totalBytes to what the chunks really hold.
                ASSERT_EQ(file.ReadAudio(0, audio), audio.size()) << "byte " << at;
            }
        }
    }
}

}  // namespace
