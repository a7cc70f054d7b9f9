#pragma once

// A hand-over buffer of an output job: the block whose address a frame or
// audio callback returns to the plug-in. It only grows, so a job of
// equal-sized requests allocates once and hands out one address.

#include <cstdint>
#include <memory>
#include <span>

namespace kestrom::aviutl::plugins::output {

class HandOverBuffer {
public:
    // Makes the block hold at least `size` bytes. A block that is big enough
    // stays as it is, contents included; otherwise it is replaced by one of
    // exactly `size` bytes (contents undefined). A size of 0 still gives a
    // valid block.
    void Reserve(std::uint32_t size);

    std::uint8_t* Data() const noexcept { return _block.get(); }
    std::uint32_t Capacity() const noexcept { return _capacity; }
    std::span<std::uint8_t> First(std::uint32_t size) const noexcept { return {_block.get(), size}; }

private:
    std::unique_ptr<std::uint8_t[]> _block;
    std::uint32_t _capacity = 0;
};

}  // namespace kestrom::aviutl::plugins::output
