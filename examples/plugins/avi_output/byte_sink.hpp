#pragma once

// Where the AVI writer puts its bytes. The writer appends chunks one after
// another and, when it finishes, goes back to fill in the sizes and counts
// it could not know at the start.

#include <cstdint>
#include <span>

namespace kestrom::examples::avi_output {

class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Appends at the end. False when the bytes could not all be written.
    virtual bool Append(std::span<const std::uint8_t> bytes) = 0;

    // Replaces bytes already appended, starting `offset` bytes from the
    // start; the end stays where it is. False on failure.
    virtual bool Overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace kestrom::examples::avi_output
