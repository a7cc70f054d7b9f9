// OpenDML files the writer makes, read back by the reader through each of
// its index forms: the OpenDML index, idx1, and a scan of the movi lists
// when a file has no index that covers it.

#include <gtest/gtest.h>

#include <string>

#include "opendml_files.hpp"

namespace {

using namespace opendml_test;
using in::AviIndexKind;

constexpr std::uint32_t kFrames = 23;
// Past the headers (some 9 KiB with the room for both super indexes), a few
// frames and their audio a part.
constexpr std::uint64_t kSmallParts = 16384;

Bytes ExpectedAudio(std::uint32_t frames) {
    Bytes all;
    for (std::uint32_t n = 0; n < frames; ++n) {
        const Bytes a = AudioContent(n);
        all.insert(all.end(), a.begin(), a.end());
    }
    return all;
}

struct IndexForm {
    const char* name;
    std::uint64_t partSize;
    std::vector<const char*> removed;  // chunks renamed to JUNK
    AviIndexKind expected;
};

class IndexForms : public testing::TestWithParam<IndexForm> {};

TEST_P(IndexForms, GiveEveryFrameAndSampleAsWritten) {
    const IndexForm& form = GetParam();
    Bytes bytes = WriteFile(kFrames, form.partSize);
    ASSERT_FALSE(bytes.empty());
    for (const char* id : form.removed) Rename(bytes, id);
    in::AviOpenResult opened = OpenBytes(std::move(bytes));
    ASSERT_TRUE(opened.file) << ToString(opened.error);
    in::AviFile& file = *opened.file;
    EXPECT_EQ(file.VideoIndexKind(), form.expected);
    EXPECT_EQ(file.AudioIndexKind(), form.expected);
    const bool openDml = form.partSize == kSmallParts;
    if (openDml) {
        EXPECT_GE(file.RiffParts(), 4u) << "the file spreads over several parts";
    } else {
        EXPECT_EQ(file.RiffParts(), 1u);
    }
    EXPECT_EQ(file.DeclaredTotalFrames(), kFrames);

    const ReadBack read = ReadAll(file);
    ASSERT_EQ(read.frames.size(), kFrames);
    for (std::uint32_t n = 0; n < kFrames; ++n) {
        EXPECT_EQ(read.frames[n], FrameContent(n)) << "frame " << n;
        // A scan knows no key frames but the first.
        const bool key = form.expected == AviIndexKind::Scan ? n == 0 : IsKey(n);
        EXPECT_EQ(read.keys[n], key) << "frame " << n;
    }
    EXPECT_EQ(read.audio, ExpectedAudio(kFrames));
}

INSTANTIATE_TEST_SUITE_P(
    Files, IndexForms,
    testing::Values(IndexForm{"OpenDml", kSmallParts, {}, AviIndexKind::OpenDml},
                    IndexForm{"OpenDmlWithoutIdx1", kSmallParts, {"idx1"}, AviIndexKind::OpenDml},
                    // idx1 covers the first part only: the AVIX parts are scanned.
                    IndexForm{"Idx1OnlyOfManyParts", kSmallParts, {"indx"}, AviIndexKind::Scan},
                    IndexForm{"NoIndexManyParts", kSmallParts, {"indx", "idx1"}, AviIndexKind::Scan},
                    IndexForm{"Avi1", 1u << 30, {}, AviIndexKind::Idx1},
                    IndexForm{"Avi1WithoutIdx1", 1u << 30, {"idx1"}, AviIndexKind::Scan}),
    [](const auto& info) { return std::string(info.param.name); });

// Video only and audio only, in many parts.
TEST(OpenDmlStreams, OneStreamFilesReadBackToo) {
    in::AviOpenResult video = OpenBytes(WriteFile(kFrames, 12000, false));
    ASSERT_TRUE(video.file) << ToString(video.error);
    EXPECT_GE(video.file->RiffParts(), 3u);
    EXPECT_FALSE(video.file->Audio());
    const ReadBack read = ReadAll(*video.file);
    ASSERT_EQ(read.frames.size(), kFrames);
    EXPECT_EQ(read.frames.back(), FrameContent(kFrames - 1));

    kestrom::examples::avi_output::testing::MemorySink sink;
    out::AviWriter writer(sink, out::AviStreams{std::nullopt, kAudio}, 5000);
    ASSERT_EQ(writer.Start(), out::AviStatus::Ok);
    for (std::uint32_t n = 0; n < 200; ++n) ASSERT_EQ(writer.AddAudio(AudioContent(n)), out::AviStatus::Ok);
    ASSERT_EQ(writer.Finish(), out::AviStatus::Ok);
    in::AviOpenResult audio = OpenBytes(std::move(sink.bytes_));
    ASSERT_TRUE(audio.file) << ToString(audio.error);
    EXPECT_GE(audio.file->RiffParts(), 2u);
    EXPECT_EQ(audio.file->AudioIndexKind(), AviIndexKind::OpenDml);
    EXPECT_EQ(ReadAll(*audio.file).audio, ExpectedAudio(200));
}

}  // namespace
