#pragma once

// A finished AVI file held in memory with its parsed chunk tree, plus the
// checks every written file must pass whatever its streams.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "avi_writer/riff_reader.hpp"

namespace kestrom::examples::avi_output::testing {

class WrittenAvi {
public:
    explicit WrittenAvi(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {
        RiffReader reader;
        auto root = reader.Read(_bytes);
        if (root) _root = std::move(*root);
        _error = reader.Error();
    }
    WrittenAvi(const WrittenAvi&) = delete;  // the tree points into _bytes

    bool Parsed() const { return _error.empty(); }
    const std::string& Error() const { return _error; }
    const Chunk& Root() const { return _root; }
    const std::vector<std::uint8_t>& Bytes() const { return _bytes; }

    const Chunk& Hdrl() const { return *_root.Find("hdrl"); }
    const Chunk& Movi() const { return *_root.Find("movi"); }
    const Chunk& Avih() const { return *Hdrl().Find("avih"); }
    // The stream list whose strh has this type ("vids", "auds").
    const Chunk* StreamList(const char* type) const {
        for (const Chunk* strl : Hdrl().All("strl")) {
            if (TagText(ReadU32(strl->Find("strh")->data, 0)) == type) return strl;
        }
        return nullptr;
    }

private:
    std::vector<std::uint8_t> _bytes;
    Chunk _root;
    std::string _error;
};

// The outline every AVI 1.0 file shares, and an index that names each 'movi' chunk
// in order with its id, size and offset (counted from the 'movi' type).
inline void ExpectWellFormed(const WrittenAvi& avi) {
    ASSERT_TRUE(avi.Parsed()) << avi.Error();
    EXPECT_EQ(avi.Root().listType, "AVI ");
    ASSERT_EQ(avi.Root().ChildNames(), (std::vector<std::string>{"hdrl", "movi", "idx1"}));
    EXPECT_EQ(avi.Hdrl().ChildNames().front(), "avih");
    EXPECT_EQ(avi.Hdrl().ChildNames().back(), "JUNK") << "room for LIST 'odml'";
    EXPECT_EQ(avi.Avih().data.size(), 56u);
    for (const Chunk* strl : avi.Hdrl().All("strl")) {
        EXPECT_EQ(strl->ChildNames(), (std::vector<std::string>{"strh", "strf", "JUNK"})) << "room for 'indx'";
        EXPECT_EQ(strl->Find("strh")->data.size(), 56u);
    }

    const std::vector<IndexEntry> index = ReadIndex(*avi.Root().Find("idx1"));
    const std::vector<Chunk>& chunks = avi.Movi().children;
    EXPECT_EQ(avi.Root().Find("idx1")->data.size(), 16 * chunks.size());
    ASSERT_EQ(index.size(), chunks.size());
    const std::size_t moviType = avi.Movi().offset + 8;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(index[i].id, chunks[i].id) << "entry " << i;
        EXPECT_EQ(index[i].size, chunks[i].data.size()) << "entry " << i;
        EXPECT_EQ(moviType + index[i].offset, chunks[i].offset) << "entry " << i;
        EXPECT_EQ(chunks[i].offset % 2, 0u) << "chunk " << i << " starts on an odd offset";
    }
}

}  // namespace kestrom::examples::avi_output::testing
