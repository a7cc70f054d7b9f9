#include "output/hand_over_buffer.hpp"

namespace kestrom::aviutl::plugins::output {

void HandOverBuffer::Reserve(std::uint32_t size) {
    if (_block != nullptr && _capacity >= size) return;
    // Free first: the old contents are not needed, and the peak stays one block.
    _block.reset();
    _capacity = 0;
    _block = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    _capacity = size;
}

}  // namespace kestrom::aviutl::plugins::output
