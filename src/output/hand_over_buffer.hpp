#pragma once

// A hand-over buffer of an output job: the block whose address a frame or
// audio callback returns to the plug-in. It only grows, so a job of
// equal-sized requests allocates once and hands out one address. It can
// also be lent a block that is not its own (a host process's shared
// section), so that a frame is converted straight into it.

#include <cstdint>
#include <memory>
#include <span>

namespace kestrom::aviutl::plugins::output {

class HandOverBuffer {
public:
    // Called before every block the buffers allocate, with its size; one
    // that raises std::bad_alloc stands for an allocation that fails. Null
    // (the default) allocates plainly. For tests of what such a failure does.
    using AllocationSeam = void (*)(std::uint32_t size);
    static void SetAllocationSeam(AllocationSeam seam) noexcept;

    HandOverBuffer() = default;
    HandOverBuffer(HandOverBuffer&& other) noexcept { *this = std::move(other); }
    HandOverBuffer& operator=(HandOverBuffer&& other) noexcept;
    HandOverBuffer(const HandOverBuffer&) = delete;
    HandOverBuffer& operator=(const HandOverBuffer&) = delete;

    // Makes the block hold at least `size` bytes. A block that is big enough
    // stays as it is, contents included; otherwise it is replaced by one of
    // exactly `size` bytes of the buffer's own (contents undefined). A size
    // of 0 still gives a valid block.
    void Reserve(std::uint32_t size);
    // Makes `block` the buffer's block (at most 4 GiB of it count), without
    // owning it: the lender keeps it alive while the buffer writes there.
    void Lend(std::span<std::uint8_t> block) noexcept;

    std::uint8_t* Data() const noexcept { return _data; }
    std::uint32_t Capacity() const noexcept { return _capacity; }
    std::span<std::uint8_t> First(std::uint32_t size) const noexcept { return {_data, size}; }
    // Whether the block is the buffer's own (not lent).
    bool Owned() const noexcept { return _data != nullptr && _data == _block.get(); }

private:
    std::unique_ptr<std::uint8_t[]> _block;
    std::uint8_t* _data = nullptr;
    std::uint32_t _capacity = 0;
};

}  // namespace kestrom::aviutl::plugins::output
