// Damaged and cut OpenDML files are refused with the reason, and whatever
// opens keeps every read inside the file (the sanitizers of the native
// build watch the reads).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "opendml_files.hpp"

namespace {

using namespace opendml_test;
using in::AviError;

constexpr std::uint32_t kFrames = 12;
// Twelve frames of 3,072 bytes are 36,864 bytes, more than two parts of 16,384 can hold, so there
// are at least two AVIX parts.
constexpr std::uint64_t kParts = 16384;

// Offsets of the written file's index structures.
struct Layout {
    std::vector<std::size_t> indx;  // chunk headers: video, audio
    std::vector<std::size_t> ix00;  // video standard indexes, one per part
    std::vector<std::size_t> avix;  // RIFF headers of the AVIX parts
};

// FindAll searches forward, so each list is in file order and index 0 belongs to the earliest
// part. "AVIX" is the form type, which follows the 4-byte "RIFF" and the 4-byte size; stepping
// back 8 gives the header.
Layout Find(const Bytes& b) {
    Layout l{FindAll(b, "indx"), FindAll(b, "ix00"), {}};
    for (std::size_t at : FindAll(b, "AVIX")) l.avix.push_back(at - 8);
    return l;
}

// Offsets in an 'indx' chunk at `at` (its header) and an 'ix##' chunk.
std::size_t SuperCount(std::size_t at) { return at + 12; }
// Entries are 16 bytes and start after the 8-byte chunk header and 24 bytes of index header: for a
// chunk at 100, entry 1 is at 148. Each opens with a 64-bit file offset, low half first.
std::size_t SuperEntry(std::size_t at, int i) { return at + 8 + 24 + 16 * i; }
std::size_t StandardCount(std::size_t at) { return at + 12; }
std::size_t StandardChunkId(std::size_t at) { return at + 16; }
// A 64-bit value, low half here and high half 4 bytes on; the positions in the entries are added
// to it.
std::size_t StandardBase(std::size_t at) { return at + 20; }
// Entries are 8 bytes: a 32-bit position relative to the base, then a 32-bit size at +4.
std::size_t StandardEntry(std::size_t at, int i) { return at + 32 + 8 * i; }

// One way to spoil a good file: apply edits the bytes in place, using offsets found before the
// damage, and expected is the error that opening must then report.
struct Damage {
    const char* name;
    std::function<void(Bytes&, const Layout&)> apply;
    AviError expected;
};

class Damages : public testing::TestWithParam<Damage> {};

TEST_P(Damages, AreRefusedWithTheReason) {
    Bytes bytes = WriteFile(kFrames, kParts);
    const Layout layout = Find(bytes);
    // The cases index indx[1], ix00[2] and avix[0] without checking, so these sizes must hold
    // before apply runs.
    ASSERT_EQ(layout.indx.size(), 2u);
    ASSERT_GE(layout.ix00.size(), 3u);
    ASSERT_GE(layout.avix.size(), 2u);
    // Opens a copy first, so that the refusal below can only come from the damage.
    ASSERT_TRUE(OpenBytes(bytes).file) << "undamaged";
    GetParam().apply(bytes, layout);
    const in::AviOpenResult opened = OpenBytes(std::move(bytes));
    EXPECT_FALSE(opened.file);
    EXPECT_EQ(opened.error, GetParam().expected) << ToString(opened.error);
}

// Each case changes one structure and leaves the rest intact, so the error points at a single
// check. Writing 7 to the high half of a super index entry, for instance, moves its offset to 7 *
// 4 GiB = 28 GiB, and avix[0] + 24 skips a 12-byte RIFF header and a 12-byte LIST header to land
// on a data chunk.
INSTANTIATE_TEST_SUITE_P(
    Cases, Damages,
    testing::Values(
        Damage{"SuperIndexCountPastItsChunk",
               [](Bytes& b, const Layout& l) { SetU32(b, SuperCount(l.indx[0]), 0x10000000); },
               AviError::BadOpenDmlIndex},
        Damage{"SuperIndexEntryOutsideTheFile",
               [](Bytes& b, const Layout& l) { SetU32(b, SuperEntry(l.indx[0], 1) + 4, 7); }, AviError::BadOpenDmlIndex},
        Damage{"SuperIndexNamesOneStandardIndexTwice",
               [](Bytes& b, const Layout& l) { SetU32(b, SuperEntry(l.indx[0], 2), U32At(b, SuperEntry(l.indx[0], 0))); },
               AviError::BadOpenDmlIndex},
        Damage{"SuperIndexNamesOverlappingIndexes",
               [](Bytes& b, const Layout& l) {
                   // Starts 8 bytes into the first index, so the two offsets differ and only a
                   // comparison of ranges finds the overlap.
                   SetU32(b, SuperEntry(l.indx[0], 1), U32At(b, SuperEntry(l.indx[0], 0)) + 8);
               },
               AviError::BadOpenDmlIndex},
        Damage{"SuperIndexNamesADataChunk",
               [](Bytes& b, const Layout& l) { SetU32(b, SuperEntry(l.indx[0], 0), static_cast<std::uint32_t>(l.avix[0] + 24)); },
               AviError::BadOpenDmlIndex},
        Damage{"SuperIndexOfUnknownType", [](Bytes& b, const Layout& l) { b[l.indx[1] + 11] = 0x80; },
               AviError::BadOpenDmlIndex},
        Damage{"StandardIndexCountPastItsChunk",
               [](Bytes& b, const Layout& l) { SetU32(b, StandardCount(l.ix00[1]), 0xFFFFFFFFu); },
               AviError::BadOpenDmlIndex},
        Damage{"StandardIndexOfAnotherStream",
               [](Bytes& b, const Layout& l) { std::memcpy(&b[StandardChunkId(l.ix00[0])], "01wb", 4); },
               AviError::BadOpenDmlIndex},
        Damage{"FirstEntryMissesItsChunk",
               [](Bytes& b, const Layout& l) { SetU32(b, StandardEntry(l.ix00[1], 0), U32At(b, StandardEntry(l.ix00[1], 0)) + 2); },
               AviError::BadOpenDmlIndex},
        Damage{"EntryPastTheFile",
               [](Bytes& b, const Layout& l) { SetU32(b, StandardEntry(l.ix00[2], 1), 0x7FFFFFF0); },
               AviError::OpenDmlIndexOutsideMovi},
        Damage{"EntrySizePastItsMovi",
               [](Bytes& b, const Layout& l) { SetU32(b, StandardEntry(l.ix00[0], 1) + 4, 0x7FFFFFFF); },
               AviError::OpenDmlIndexOutsideMovi},
        Damage{"EntryInTheHeaders",
               [](Bytes& b, const Layout& l) {
                   // Base 0 plus position 40 lies inside the file but in the first part's headers,
                   // so a check against the file size alone would accept it.
                   SetU32(b, StandardBase(l.ix00[1]), 0);
                   SetU32(b, StandardEntry(l.ix00[1], 1), 40);
               },
               AviError::OpenDmlIndexOutsideMovi},
        Damage{"BaseOffsetWrapsAround",
               [](Bytes& b, const Layout& l) {
                   // The base becomes 2^64 - 16, so adding a position of 24 would wrap to 8, a
                   // small offset that looks valid.
                   SetU32(b, StandardBase(l.ix00[1]), 0xFFFFFFF0u);
                   SetU32(b, StandardBase(l.ix00[1]) + 4, 0xFFFFFFFFu);
               },
               AviError::OpenDmlIndexOutsideMovi},
        Damage{"AvixPartPastTheEnd",
               [](Bytes& b, const Layout& l) { SetU32(b, l.avix.back() + 4, U32At(b, l.avix.back() + 4) + 2); },
               AviError::Truncated},
        Damage{"LastByteCut", [](Bytes& b, const Layout&) { b.pop_back(); }, AviError::Truncated}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenDmlRobustness, EveryCutIsRefused) {
    const Bytes whole = WriteFile(kFrames, kParts);
    // Without a written file there would be no last part, and back() below would be called on an
    // empty list.
    ASSERT_FALSE(whole.empty());
    // Every size in the last part, where the first parts read whole; a
    // stride through the rest.
    const std::size_t lastPart = Find(whole).avix.back();
    // Starts with an empty file and stops one byte short of the whole one, which would open.
    for (std::size_t size = 0; size < whole.size(); size += size < lastPart ? 37 : 1) {
        const in::AviOpenResult opened = OpenBytes(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        EXPECT_FALSE(opened.file) << "cut to " << size << " bytes";
    }
}

// Every byte of every index structure and part header, changed in turn.
TEST(OpenDmlRobustness, DamagedIndexesNeverLeadOutsideTheFile) {
    const Bytes whole = WriteFile(kFrames, kParts);
    const Layout layout = Find(whole);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // [begin, end)
    // Header, 24 bytes of index fields and eight entries, 160 bytes in all: more entries than this
    // small file has parts, so unused ones are changed too.
    for (std::size_t at : layout.indx) ranges.push_back({at, at + 8 + 24 + 16 * 8});
    for (const char* id : {"ix00", "ix01"}) {
        // The chunk's own size field gives its end: 8 header bytes plus the payload.
        for (std::size_t at : FindAll(whole, id)) ranges.push_back({at, at + 8 + U32At(whole, at + 4)});
    }
    // The 12-byte RIFF header with its form type, and the 12-byte LIST header after it.
    for (std::size_t at : layout.avix) ranges.push_back({at, at + 24});
    for (const auto& [begin, end] : ranges) {
        for (std::size_t at = begin; at < end; ++at) {
            // Inverting gives a large change, adding one an off-by-one: 0x10 becomes 0xEF and
            // 0x11, while 0xFF wraps to 0.
            for (const std::uint8_t value : {std::uint8_t(whole[at] ^ 0xFF), std::uint8_t(whole[at] + 1)}) {
                // A fresh copy each time, so that damage does not pile up and a failure names one
                // byte.
                Bytes damaged = whole;
                damaged[at] = value;
                in::AviOpenResult opened = OpenBytes(damaged);
                // Either outcome is accepted, since some bytes do not matter to the reader, but a
                // refusal has to carry a reason.
                if (!opened.file) {
                    EXPECT_NE(opened.error, AviError::None);
                    continue;
                }
                for (const in::ChunkSpan& f : opened.file->Video()->frames) {
                    ASSERT_LE(f.offset + f.size, damaged.size()) << "byte " << at;
                }
                // The result is dropped: damage may change what is read, and only where the reads
                // go matters here.
                ReadAll(*opened.file);
            }
        }
    }
}

}  // namespace
