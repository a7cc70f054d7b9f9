#pragma once

// A YC48 image buffer as filters expect them: 16-byte aligned, rows of
// `pitch` pixels (a multiple of 16), `rows` rows, zero-filled when made.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "plugin_abi/filter_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

class YcBuffer {
public:
    YcBuffer() = default;
    // Raises std::bad_alloc when the memory cannot be had.
    YcBuffer(std::int32_t pitch, std::int32_t rows);

    abi::PIXEL_YC* data() const noexcept { return _pixels.get(); }
    std::int32_t pitch() const noexcept { return _pitch; }
    std::int32_t rows() const noexcept { return _rows; }
    std::size_t bytes() const noexcept { return static_cast<std::size_t>(_pitch) * _rows * sizeof(abi::PIXEL_YC); }
    explicit operator bool() const noexcept { return _pixels != nullptr; }

private:
    struct AlignedFree {
        void operator()(abi::PIXEL_YC* p) const noexcept;
    };
    std::unique_ptr<abi::PIXEL_YC, AlignedFree> _pixels;
    std::int32_t _pitch = 0;
    std::int32_t _rows = 0;
};

// Rounds a width up to the 16-pixel multiple filters' aligned paths need.
constexpr std::int32_t AlignedPitch(std::int32_t width) { return (width + 15) & ~15; }

}  // namespace kestrom::aviutl::plugins::filter::first_generation
