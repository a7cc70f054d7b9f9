/*
 * Rebuilds the chunk layout from headers fetched on demand, so payloads never need to be in
 * memory. Check starts at the top-level parts, collects one 'movi' per part, then hands that list
 * to CheckStream for each stream. There the super index leads to the standard indexes, whose
 * entries are compared with the chunks found by walking the 'movi' itself. Findings are reported
 * as gtest failures: value-returning helpers record one and carry on, while an ASSERT leaves just
 * the function it stands in.
 */
#pragma once

// Walks a written OpenDML file through positioned reads (64-bit offsets, so
// that files past 4 GB held by a SparseSink work too) and checks what
// OpenDML readers rely on: RIFF 'AVI ' then RIFF 'AVIX' parts whose sizes
// add up to the file, each within the part size; an idx1 naming the first
// part's chunks; per stream a super index naming one standard index per
// part, and standard indexes naming every chunk of their part with its
// size and key-frame bit; 'dmlh' with the whole file's frame count.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "avi_writer/riff_reader.hpp"

namespace kestrom::examples::avi_output::testing {

using ReadAtFunction = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Header fields alone, with a 64-bit position because parts may start past 4 GB.
struct TopChunk {
    std::uint64_t position = 0;  // of its header
    std::string id;
    std::uint32_t size = 0;
    std::string listType;  // RIFF and LIST only

    // A list's four-byte type comes before its children: a LIST at 12 has its data at 24, a plain
    // chunk at 12 has it at 20.
    std::uint64_t Data() const { return position + 8 + (listType.empty() ? 0 : 4); }
    // The stored size already includes the list type, so lists need no extra four bytes here. The
    // pad byte of an odd size is not included.
    std::uint64_t End() const { return position + 8 + size; }
};

struct OpenDmlExpectation {
    std::uint64_t partSize = 0;
    std::uint32_t videoFrames = 0;
    std::uint32_t audioSamples = 0;
    // Divides chunk sizes into samples, so it must be non-zero once an audio chunk is indexed.
    std::uint32_t audioBlockAlign = 0;
    std::function<bool(std::uint32_t frame)> keyFrame;  // null: all key frames
    std::string videoId = "00db";
    std::string audioId = "01wb";  // empty: no audio
};

class OpenDmlWalker {
public:
    OpenDmlWalker(ReadAtFunction read, std::uint64_t size) : _read(std::move(read)), _size(size) {}

    // A failed read records a test failure and the walk continues with whatever the
    // zero-initialised buffer holds.
    std::uint32_t U32(std::uint64_t at) {
        std::array<std::uint8_t, 4> b{};
        EXPECT_TRUE(_read(at, b)) << "read at " << at;
        return ReadU32(b, 0);
    }
    // Little-endian halves, the low one first.
    std::uint64_t U64(std::uint64_t at) { return U32(at) | std::uint64_t{U32(at + 4)} << 32; }
    std::string Tag(std::uint64_t at) { return TagText(U32(at)); }

    TopChunk ChunkAt(std::uint64_t at) {
        TopChunk c{at, Tag(at), U32(at + 4), {}};
        if (c.id == "RIFF" || c.id == "LIST") c.listType = Tag(at + 8);
        return c;
    }

    // The children of [begin, end), checked to tile it exactly.
    std::vector<TopChunk> Children(std::uint64_t begin, std::uint64_t end) {
        std::vector<TopChunk> out;
        std::uint64_t at = begin;
        while (at < end) {
            TopChunk c = ChunkAt(at);
            EXPECT_LE(c.End(), end) << c.id << " at " << at << " runs past its parent";
            // Leaves `at` short of `end`, so the tiling check below fails as well.
            if (c.End() > end) break;
            out.push_back(c);
            // Odd sizes are followed by a pad byte: a chunk at 100 with size 5 ends at 113 and its
            // neighbour starts at 114. A parent that leaves out its last child's pad byte fails
            // the check below.
            at = c.End() + (c.size & 1);
        }
        EXPECT_EQ(at, end) << "children do not fill their parent";
        return out;
    }

    // Returns the first match as a pointer into `chunks`, so the vector must outlive it.
    static const TopChunk* Find(const std::vector<TopChunk>& chunks, const std::string& name) {
        for (const TopChunk& c : chunks) {
            if (c.id == name || c.listType == name) return &c;
        }
        return nullptr;
    }

    void Check(const OpenDmlExpectation& e) {
        const std::vector<TopChunk> parts = Children(0, _size);
        ASSERT_GE(parts.size(), 2u) << "an OpenDML file has AVIX parts";
        for (std::size_t p = 0; p < parts.size(); ++p) {
            EXPECT_EQ(parts[p].id, "RIFF");
            EXPECT_EQ(parts[p].listType, p == 0 ? "AVI " : "AVIX") << "part " << p;
            // The size field leaves out the chunk's own 8-byte header, which does count towards
            // the part.
            EXPECT_LE(parts[p].size + 8u, e.partSize) << "part " << p;
        }
        const std::vector<TopChunk> first = Children(parts[0].Data(), parts[0].End());
        ASSERT_EQ(first.size(), 3u);
        EXPECT_EQ(first[0].listType, "hdrl");
        EXPECT_EQ(first[1].listType, "movi");
        EXPECT_EQ(first[2].id, "idx1");

        // The data chunks and standard indexes of each part's movi.
        std::vector<TopChunk> movis;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const std::vector<TopChunk> inside = p == 0 ? first : Children(parts[p].Data(), parts[p].End());
            const TopChunk* movi = Find(inside, "movi");
            ASSERT_NE(movi, nullptr) << "part " << p;
            // Copied because `inside` ends with this iteration. Entries stay in step with `parts`,
            // so one index serves both.
            movis.push_back(*movi);
        }

        // idx1: the first part's data chunks, offsets from its 'movi' type.
        const std::vector<TopChunk> firstMovi = Children(movis[0].Data(), movis[0].End());
        std::vector<TopChunk> firstData;
        for (const TopChunk& c : firstMovi) {
            // Standard indexes sit among the data chunks but have no idx1 entry.
            if (c.id.rfind("ix", 0) != 0) firstData.push_back(c);
        }
        ASSERT_EQ(first[2].size, 16 * firstData.size());
        // Samples long indexes to limit the reads: 1000 chunks give a step of 15, hence 67
        // entries, while fewer than 128 chunks are checked one by one.
        for (std::size_t i = 0; i < firstData.size(); i += std::max<std::size_t>(1, firstData.size() / 64)) {
            const std::uint64_t entry = first[2].Data() + 16 * i;
            EXPECT_EQ(Tag(entry), firstData[i].id) << "idx1 entry " << i;
            // Offsets count from the 'movi' type to the chunk's header, so a chunk directly after
            // the type has offset 4.
            EXPECT_EQ(movis[0].position + 8 + U32(entry + 8), firstData[i].position) << "idx1 entry " << i;
            EXPECT_EQ(U32(entry + 12), firstData[i].size) << "idx1 entry " << i;
        }

        const std::vector<TopChunk> hdrl = Children(first[0].Data(), first[0].End());
        ASSERT_FALSE(hdrl.empty());
        EXPECT_EQ(U32(hdrl[0].Data() + 16), CountOf(firstData, e.videoId)) << "avih counts the first part's frames";
        const TopChunk* odml = Find(hdrl, "odml");
        ASSERT_NE(odml, nullptr);
        const std::vector<TopChunk> dmlh = Children(odml->Data(), odml->End());
        ASSERT_EQ(dmlh.size(), 1u);
        EXPECT_EQ(dmlh[0].id, "dmlh");
        EXPECT_EQ(dmlh[0].size, 248u);
        EXPECT_EQ(U32(dmlh[0].Data()), e.videoFrames) << "dmlh counts every frame";

        std::vector<const TopChunk*> strls;
        for (const TopChunk& c : hdrl) {
            if (c.listType == "strl") strls.push_back(&c);
        }
        std::vector<std::string> ids;
        // Expected streams in file order, video first. With no frames but an audio id, the file
        // should hold the audio stream alone.
        if (e.videoFrames > 0 || e.audioId.empty()) ids.push_back(e.videoId);
        if (!e.audioId.empty()) ids.push_back(e.audioId);
        ASSERT_EQ(strls.size(), ids.size());
        for (std::size_t s = 0; s < ids.size(); ++s) {
            const std::vector<TopChunk> strl = Children(strls[s]->Data(), strls[s]->End());
            ASSERT_EQ(strl.size(), 3u);
            EXPECT_EQ(U32(strl[0].Data() + 32), ids[s] == e.videoId ? e.videoFrames : e.audioSamples)
                << "strh length counts the whole stream";
            ASSERT_EQ(strl[2].id, "indx");
            CheckStream(strl[2], ids[s], ids[s] == e.videoId, movis, e);
        }
    }

private:
    static std::uint32_t CountOf(const std::vector<TopChunk>& chunks, const std::string& id) {
        std::uint32_t n = 0;
        for (const TopChunk& c : chunks) n += c.id == id ? 1 : 0;
        return n;
    }

    // Matches super index entries to parts in file order. `part` only moves forward, so two
    // entries cannot share a part, and frames or samples in a part that was passed over are
    // missing from the totals compared at the end.
    void CheckStream(const TopChunk& indx, const std::string& id, bool isVideo, const std::vector<TopChunk>& movis,
                     const OpenDmlExpectation& e) {
        const std::uint64_t at = indx.Data();
        EXPECT_EQ(U32(at) & 0xFFFFu, 4u) << "wLongsPerEntry";
        EXPECT_EQ(U32(at) >> 24, 0u) << "AVI_INDEX_OF_INDEXES";
        const std::uint32_t entries = U32(at + 4);
        EXPECT_EQ(Tag(at + 8), id);
        std::uint32_t frame = 0;
        std::uint64_t samples = 0;
        std::size_t part = 0;
        for (std::uint32_t i = 0; i < entries; ++i) {
            // Entries follow a 24-byte header, 16 bytes apiece: 64-bit position, then size, then
            // duration.
            const std::uint64_t entry = at + 24 + 16 * i;
            const std::uint64_t ixAt = U64(entry);
            // The standard index lies in the movi of a part at or after the last one.
            while (part < movis.size() && movis[part].End() < ixAt) ++part;
            ASSERT_LT(part, movis.size()) << id << " super index entry " << i;
            const TopChunk ix = ChunkAt(ixAt);
            EXPECT_EQ(ix.id, "ix" + id.substr(0, 2));
            EXPECT_EQ(U32(entry + 8), ix.size + 8u) << "the whole standard index chunk";
            const std::uint32_t count = U32(ix.position + 12);
            // 24 bytes of header fields plus 8 per entry, so three entries make 48.
            EXPECT_EQ(ix.size, 24 + 8 * count);
            EXPECT_EQ(Tag(ix.position + 16), id);
            const std::uint64_t base = U64(ix.position + 20);
            EXPECT_EQ(base, movis[part].position + 8) << "based on the part's movi";
            const std::vector<TopChunk> data = Children(movis[part].Data(), movis[part].End());
            std::vector<const TopChunk*> mine;
            for (const TopChunk& c : data) {
                if (c.id == id) mine.push_back(&c);
            }
            // Must stop here on a mismatch, since the loop below indexes `mine` up to `count`.
            ASSERT_EQ(mine.size(), count) << id << " part " << part;
            std::uint64_t duration = 0;
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::uint32_t offset = U32(ix.position + 32 + 8 * k);
                const std::uint32_t size = U32(ix.position + 36 + 8 * k);
                // Unlike idx1, these offsets lead past the chunk header to the data, hence the 8.
                EXPECT_EQ(base + offset, mine[k]->position + 8) << id << " entry " << k << " names the data";
                EXPECT_EQ(size & 0x7FFFFFFFu, mine[k]->size);
                const bool key = !isVideo || !e.keyFrame || e.keyFrame(frame);
                // The top bit marks a frame that is not a key frame and the rest is the size:
                // 0x80000400 is a 1024-byte delta frame. Audio entries must leave the bit clear.
                EXPECT_EQ((size & 0x80000000u) == 0, key) << "frame " << frame;
                // Video counts one per chunk, audio counts sample blocks: 7680 bytes at a block
                // align of 4 add 1920.
                duration += isVideo ? 1 : mine[k]->size / e.audioBlockAlign;
                // Runs on across parts, so `keyFrame` is asked about file-wide frame numbers.
                if (isVideo) ++frame;
            }
            EXPECT_EQ(U32(entry + 12), duration) << "duration of part " << part;
            samples += isVideo ? 0 : duration;
            ++part;
        }
        if (isVideo) {
            EXPECT_EQ(frame, e.videoFrames);
        } else {
            EXPECT_EQ(samples, e.audioSamples);
        }
    }

    ReadAtFunction _read;
    std::uint64_t _size;
};

}  // namespace kestrom::examples::avi_output::testing
