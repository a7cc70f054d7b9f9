#pragma once

// Reads a RIFF file back into its chunk tree for the AVI tests, checking on
// the way what every reader relies on: sizes that add up exactly, pad bytes
// after odd-sized chunks, nothing after the outermost chunk.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrom::examples::avi_output::testing {

inline std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

inline std::string TagText(std::uint32_t tag) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(tag >> (8 * i));
    return text;
}

struct Chunk {
    std::string id;        // "RIFF", "LIST", "avih", ...
    std::string listType;  // for RIFF and LIST: "AVI ", "hdrl", ...; else empty
    std::size_t offset = 0;  // of the chunk header in the file
    std::span<const std::uint8_t> data;  // the content the size counts (after the list type for lists)
    std::vector<Chunk> children;

    bool IsList() const { return !listType.empty(); }

    // The children with this id (or, for lists, this list type), in order.
    std::vector<const Chunk*> All(const std::string& name) const {
        std::vector<const Chunk*> found;
        for (const Chunk& child : children) {
            if (child.id == name || child.listType == name) found.push_back(&child);
        }
        return found;
    }
    const Chunk* Find(const std::string& name) const {
        const auto found = All(name);
        return found.empty() ? nullptr : found.front();
    }
    std::vector<std::string> ChildNames() const {
        std::vector<std::string> names;
        for (const Chunk& child : children) names.push_back(child.IsList() ? child.listType : child.id);
        return names;
    }
};

class RiffReader {
public:
    // The tree, or nothing with Error() saying what was wrong.
    std::optional<Chunk> Read(std::span<const std::uint8_t> file) {
        _file = file;
        _error.clear();
        if (file.size() < 12) return Fail("shorter than a RIFF header");
        std::size_t end = 0;
        std::optional<Chunk> root = ReadChunk(0, file.size(), end);
        if (!root) return std::nullopt;
        if (root->id != "RIFF") return Fail("does not start with RIFF");
        if (end != file.size()) return Fail("bytes after the RIFF chunk");
        return root;
    }

    const std::string& Error() const { return _error; }

private:
    std::optional<Chunk> Fail(const std::string& what) {
        if (_error.empty()) _error = what;
        return std::nullopt;
    }

    // Reads the chunk at `at`, which must end by `limit`; `next` receives the
    // offset after it and its pad byte.
    std::optional<Chunk> ReadChunk(std::size_t at, std::size_t limit, std::size_t& next) {
        if (limit - at < 8) return Fail("chunk header cut off at " + std::to_string(at));
        Chunk chunk;
        chunk.offset = at;
        chunk.id = TagText(ReadU32(_file, at));
        const std::size_t size = ReadU32(_file, at + 4);
        if (size > limit - at - 8) return Fail(chunk.id + " at " + std::to_string(at) + " runs past its parent");
        std::size_t content = at + 8;
        std::size_t contentEnd = content + size;
        next = contentEnd + (size & 1);
        if ((size & 1) != 0) {
            if (next > limit) return Fail(chunk.id + " at " + std::to_string(at) + " lacks its pad byte");
            if (_file[contentEnd] != 0) return Fail(chunk.id + " at " + std::to_string(at) + " has a non-zero pad byte");
        }
        if (chunk.id == "RIFF" || chunk.id == "LIST") {
            if (size < 4) return Fail("list without a type at " + std::to_string(at));
            chunk.listType = TagText(ReadU32(_file, content));
            content += 4;
            for (std::size_t child = content; child < contentEnd;) {
                std::size_t after = 0;
                std::optional<Chunk> inner = ReadChunk(child, contentEnd, after);
                if (!inner) return std::nullopt;
                chunk.children.push_back(std::move(*inner));
                child = after;
                if (child > contentEnd) return Fail("pad byte of a child runs past " + chunk.listType);
            }
        }
        chunk.data = _file.subspan(content, contentEnd - content);
        return chunk;
    }

    std::span<const std::uint8_t> _file;
    std::string _error;
};

// One idx1 entry.
struct IndexEntry {
    std::string id;
    std::uint32_t flags;
    std::uint32_t offset;
    std::uint32_t size;
};

inline std::vector<IndexEntry> ReadIndex(const Chunk& idx1) {
    std::vector<IndexEntry> entries;
    for (std::size_t at = 0; at + 16 <= idx1.data.size(); at += 16) {
        entries.push_back(IndexEntry{TagText(ReadU32(idx1.data, at)), ReadU32(idx1.data, at + 4),
                                     ReadU32(idx1.data, at + 8), ReadU32(idx1.data, at + 12)});
    }
    return entries;
}

}  // namespace kestrom::examples::avi_output::testing
