#pragma once

// Row and frame sizes of the pixel layouts the library reads and writes.
// Computed in 64 bits so that callers can refuse sizes that leave the
// 32-bit range before they allocate anything.

#include <cstddef>
#include <cstdint>

namespace kestrom::aviutl::plugins::kernels {

// A DIB row of `bits` per pixel, padded to a multiple of 4 bytes.
constexpr std::int64_t DibStride(std::int64_t bits, std::int64_t width) { return ((bits * width + 31) / 32) * 4; }
// YUY2: 4 bytes per horizontal pixel pair; an odd width ends with a half-used pair.
constexpr std::int64_t Yuy2Stride(std::int64_t width) { return ((width + 1) / 2) * 4; }
// YC48: three signed 16-bit values per pixel, no padding.
constexpr std::int64_t Yc48Stride(std::int64_t width) { return width * 6; }
// 24-bit BGR hand-over rows, 3 bytes per pixel padded to 4 bytes.
constexpr std::int64_t BgrStride(std::int64_t width) { return ((width + 1) * 3 / 4) * 4; }
// 64-bit RGBA rows (PA64, HF64): four 16-bit values per pixel, no padding.
constexpr std::int64_t Rgba64Stride(std::int64_t width) { return width * 8; }
// 32-bit BGRA output rows.
constexpr std::int64_t BgraStride(std::int64_t width) { return width * 4; }

// True when `spanBytes` holds `rows` rows of `rowBytes` each. Compared by
// division, because the product of two 32-bit sizes times a pixel size can
// leave even the 64-bit range.
constexpr bool FrameFits(std::size_t spanBytes, std::int64_t rowBytes, std::int64_t rows) {
    if (rowBytes < 0 || rows < 0) return false;
    if (rowBytes == 0 || rows == 0) return true;
    return static_cast<std::uint64_t>(rowBytes) <= static_cast<std::uint64_t>(spanBytes) / static_cast<std::uint64_t>(rows);
}

enum class Yuy2Range : std::int32_t { Full = 0, Compressed = 1 };
enum class Yuy2Chroma : std::int32_t { Left = 0, Right = 1, Average = 2 };

// The plug-in hosts store the caller's enumeration values unchecked; a value
// outside the enumeration converts as the default.
constexpr Yuy2Range ToYuy2Range(std::int32_t value) {
    return value == static_cast<std::int32_t>(Yuy2Range::Compressed) ? Yuy2Range::Compressed : Yuy2Range::Full;
}
constexpr Yuy2Chroma ToYuy2Chroma(std::int32_t value) {
    switch (value) {
        case static_cast<std::int32_t>(Yuy2Chroma::Right): return Yuy2Chroma::Right;
        case static_cast<std::int32_t>(Yuy2Chroma::Average): return Yuy2Chroma::Average;
        default: return Yuy2Chroma::Left;
    }
}

}  // namespace kestrom::aviutl::plugins::kernels
