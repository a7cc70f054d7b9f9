/*
 * Gets and frees pixel memory through the aligned operator new and delete, which must be given the
 * same 16-byte alignment.
 */
#include "filter/first_generation/yc_buffer.hpp"

#include <cstring>
#include <new>

namespace kestrom::aviutl::plugins::filter::first_generation {

void YcBuffer::AlignedFree::operator()(abi::PIXEL_YC* p) const noexcept {
    ::operator delete(static_cast<void*>(p), std::align_val_t{16});
}

YcBuffer::YcBuffer(std::int32_t pitch, std::int32_t rows) : _pitch(pitch), _rows(rows) {
    const std::size_t size = bytes();
    // Zero pitch or rows still get 16 bytes, so such a buffer tests true.
    void* memory = ::operator new(size == 0 ? 16 : size, std::align_val_t{16});
    std::memset(memory, 0, size);
    _pixels.reset(static_cast<abi::PIXEL_YC*>(memory));
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
