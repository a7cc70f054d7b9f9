#pragma once

// Where the AVI reader gets its bytes: a file, or a memory buffer (tests and
// fuzzing). Reads are positioned and all-or-nothing, so the parser never
// works on half-filled data.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace kestrom::examples::avi {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Total length in bytes, fixed for the source's life.
    virtual std::uint64_t Size() const = 0;

    // Fills `out` with the bytes at [offset, offset + out.size()); false when
    // that range is not wholly inside the source or the read fails.
    virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// A source over bytes it owns.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {}

    std::uint64_t Size() const override { return _bytes.size(); }

    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset > _bytes.size() || out.size() > _bytes.size() - offset) return false;
        if (!out.empty()) std::memcpy(out.data(), _bytes.data() + offset, out.size());
        return true;
    }

private:
    std::vector<std::uint8_t> _bytes;
};

}  // namespace kestrom::examples::avi
