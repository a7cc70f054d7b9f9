#pragma once

// Turns a picture upside down in place: rows i and h-1-i trade places through
// one row of scratch; an odd height keeps its middle row.

#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

// Returns false, moving nothing, when the image is shorter than rowBytes * h
// or the scratch shorter than one row.
bool FlipRowsInPlace(std::span<std::uint8_t> image, std::int32_t rowBytes, std::int32_t height,
                     std::span<std::uint8_t> scratch);

}  // namespace kestrom::aviutl::plugins::kernels
