// What a small file can make the reader do is bounded by the file's size:
// finding an index entry's 'movi' list costs log(parts), the parts and the
// entries of a standard index have stated limits, files at the limits open
// and files past them are refused with the reason. The opening times are
// printed, never checked.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "odml_index.hpp"
#include "opendml_files.hpp"

namespace {

using namespace opendml_test;
using in::AviError;

// 2x2 BGR frames: 16 bytes each, so that a file of many frames stays small.
constexpr out::AviVideoFormat kTinyVideo{.width = 2, .height = 2, .pixelFormat = out::AviPixelFormat::Bgr24BottomUp,
                                         .rate = 25, .scale = 1};

Bytes WriteTinyFrames(std::uint32_t frames, std::uint64_t partSize) {
    out::testing::MemorySink sink;
    out::AviWriter writer(sink, out::AviStreams{kTinyVideo, std::nullopt}, partSize);
    if (writer.Start() != out::AviStatus::Ok) return {};
    const Bytes frame(16, 0);
    for (std::uint32_t n = 0; n < frames; ++n) {
        if (writer.AddVideoFrame(frame, true) != out::AviStatus::Ok) return {};
    }
    if (writer.Finish() != out::AviStatus::Ok) return {};
    return std::move(sink.bytes_);
}

std::uint64_t U64At(const Bytes& b, std::size_t at) { return U32At(b, at) | std::uint64_t{U32At(b, at + 4)} << 32; }
void SetU64(Bytes& b, std::size_t at, std::uint64_t v) {
    SetU32(b, at, static_cast<std::uint32_t>(v));
    SetU32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// An 'AVIX' part with an empty 'movi' list: 24 bytes.
void PutEmptyParts(Bytes& b, std::size_t at, std::size_t count) {
    static const Bytes part = [] {
        Bytes p = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', 'X', 'L', 'I', 'S', 'T', 0, 0, 0, 0, 'm', 'o', 'v', 'i'};
        SetU32(p, 4, 16);
        SetU32(p, 16, 4);
        return p;
    }();
    Bytes parts;
    parts.reserve(part.size() * count);
    for (std::size_t i = 0; i < count; ++i) parts.insert(parts.end(), part.begin(), part.end());
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), parts.begin(), parts.end());
}

// `count` empty parts before the last part of `file`, and the 64-bit
// offsets that pointed past them moved: every entry of the last part's
// index then lies in the last of many 'movi' lists.
Bytes WithEmptyPartsBeforeTheLast(Bytes file, std::size_t count) {
    const std::vector<std::size_t> avix = FindAll(file, "AVIX");
    const std::size_t at = avix.back() - 8;
    const std::uint64_t shift = 24 * count;
    for (std::size_t indx : FindAll(file, "indx")) {
        for (std::uint32_t i = 0; i < U32At(file, indx + 12); ++i) {
            const std::size_t entry = indx + 8 + 24 + 16 * i;
            if (U64At(file, entry) >= at) SetU64(file, entry, U64At(file, entry) + shift);
        }
    }
    for (std::size_t ix : FindAll(file, "ix00")) {
        if (U64At(file, ix + 20) >= at) SetU64(file, ix + 20, U64At(file, ix + 20) + shift);
    }
    PutEmptyParts(file, at, count);
    return file;
}

struct Timed {
    in::AviOpenResult opened;
    double milliseconds;
};

Timed OpenTimed(Bytes bytes, const char* what) {
    const auto begin = std::chrono::steady_clock::now();
    in::AviOpenResult opened = OpenBytes(std::move(bytes));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    std::printf("[ figures  ] %s: opened in %.1f ms (%s)\n", what, ms, std::string(ToString(opened.error)).c_str());
    return {std::move(opened), ms};
}

TEST(OpenDmlLimits, AnIndexIntoTheLastOfManyPartsOpensInTimeOfTheFileSize) {
    constexpr std::uint32_t kFrames = 40000;
    const Bytes written = WriteTinyFrames(kFrames, 700'000);
    ASSERT_GE(FindAll(written, "AVIX").size(), 1u);
    // With the first part and the written 'AVIX' parts, exactly the limit.
    const std::size_t writtenParts = 1 + FindAll(written, "AVIX").size();
    const Timed t = OpenTimed(WithEmptyPartsBeforeTheLast(written, in::kMaxRiffParts - writtenParts),
                              "40000 entries, the last part behind 65534 empty ones");
    ASSERT_TRUE(t.opened.file) << ToString(t.opened.error);
    EXPECT_EQ(t.opened.file->RiffParts(), in::kMaxRiffParts);
    EXPECT_EQ(t.opened.file->Video()->frames.size(), kFrames);
}

// The file that cost entries x parts before: 6.4 MB of empty 24-byte parts.
TEST(OpenDmlLimits, MorePartsThanTheLimitAreRefused) {
    const Bytes written = WriteTinyFrames(4000, 40'000);
    const std::size_t writtenParts = 1 + FindAll(written, "AVIX").size();
    Timed past = OpenTimed(WithEmptyPartsBeforeTheLast(written, in::kMaxRiffParts - writtenParts + 1),
                           "one part past the limit");
    EXPECT_FALSE(past.opened.file);
    EXPECT_EQ(past.opened.error, AviError::TooManyParts);
    Timed hostile = OpenTimed(WithEmptyPartsBeforeTheLast(written, 6'400'000 / 24), "6.4 MB of empty parts");
    EXPECT_FALSE(hostile.opened.file);
    EXPECT_EQ(hostile.opened.error, AviError::TooManyParts);
}

// A standard index of `entries` entries, all naming the first frame, in an
// 'AVIX' part appended to a written file, and the super index naming it
// alone.
Bytes WithStandardIndexOf(std::uint32_t entries) {
    Bytes file = WriteTinyFrames(4000, 40'000);
    const std::size_t indx = FindAll(file, "indx").at(0);
    const std::size_t ix = FindAll(file, "ix00").at(0);
    EXPECT_EQ(U64At(file, indx + 8 + 24), ix) << "the first standard index named first";
    SetU32(file, indx + 12, 1);
    const std::uint32_t dataBytes = 24 + 8 * entries;
    Bytes part(12 + 12 + 8 + dataBytes, 0);
    std::memcpy(&part[0], "RIFF", 4);
    SetU32(part, 4, static_cast<std::uint32_t>(part.size() - 8));
    std::memcpy(&part[8], "AVIXLIST", 8);
    SetU32(part, 16, static_cast<std::uint32_t>(part.size() - 20));
    std::memcpy(&part[20], "moviix00", 8);
    SetU32(part, 28, dataBytes);
    // The header of the written index (entry size, type, chunk id, base) with
    // the new count; every entry the written first one.
    std::memcpy(&part[32], &file[ix + 8], 24);
    SetU32(part, 32 + 4, entries);
    for (std::uint32_t i = 0; i < entries; ++i) std::memcpy(&part[56 + 8 * i], &file[ix + 32], 8);
    SetU64(file, indx + 8 + 24, file.size() + 24);
    file.insert(file.end(), part.begin(), part.end());
    return file;
}

TEST(OpenDmlLimits, AStandardIndexAtItsLimitOpensAndOnePastIsRefused) {
    const Timed at = OpenTimed(WithStandardIndexOf(in::kMaxStandardIndexEntries), "a standard index at its limit");
    ASSERT_TRUE(at.opened.file) << ToString(at.opened.error);
    EXPECT_EQ(at.opened.file->Video()->frames.size(), in::kMaxStandardIndexEntries);
    const Timed past = OpenTimed(WithStandardIndexOf(in::kMaxStandardIndexEntries + 1), "one entry past its limit");
    EXPECT_FALSE(past.opened.file);
    EXPECT_EQ(past.opened.error, AviError::IndexTooLarge);
}

}  // namespace
