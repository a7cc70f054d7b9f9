/*
 * Keeps a buffer's owning pointer, raw address and capacity in step as its block is allocated,
 * lent or moved.
 */
#include "output/hand_over_buffer.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace kestrom::aviutl::plugins::output {

namespace {

std::atomic<HandOverBuffer::AllocationSeam> allocationSeam{nullptr};

}  // namespace

void HandOverBuffer::SetAllocationSeam(AllocationSeam seam) noexcept { allocationSeam.store(seam); }

HandOverBuffer& HandOverBuffer::operator=(HandOverBuffer&& other) noexcept {
    if (this != &other) {
        _block = std::move(other._block);
        // Cleared so the moved-from buffer cannot pass Reserve's size check with an address it
        // gave away.
        _data = std::exchange(other._data, nullptr);
        _capacity = std::exchange(other._capacity, 0);
    }
    return *this;
}

void HandOverBuffer::Reserve(std::uint32_t size) {
    // Without the null test, Reserve(0) on an empty buffer would allocate nothing.
    if (_data != nullptr && _capacity >= size) return;
    // Free first: the old contents are not needed, and the peak stays one block.
    _block.reset();
    // Emptied before allocating, so a throw leaves no pointer to the freed block.
    _data = nullptr;
    _capacity = 0;
    if (const AllocationSeam seam = allocationSeam.load()) seam(size);
    _block = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    _data = _block.get();
    _capacity = size;
}

void HandOverBuffer::Lend(std::span<std::uint8_t> block) noexcept {
    _block.reset();
    _data = block.data();
    // Clamped because a plain cast would wrap: 5 GiB would count as 1 GiB.
    _capacity = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(block.size(), std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace kestrom::aviutl::plugins::output
