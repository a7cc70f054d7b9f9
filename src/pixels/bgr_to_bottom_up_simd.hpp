#pragma once

// The vector row copy of BgrToBottomUpBgr, done here rather than by memcpy:
// some memcpy implementations slow down several times when the destination
// lies a little ahead of the source modulo the page size, as rows of two
// frame buffers may.

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "pixels/bgr_to_bottom_up_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// The frame loop copies the source rows upward (so that the destination is
// written in one ascending run), so the row above this one comes next: its
// lines are fetched ahead while this row is copied. The hardware prefetcher
// would find them only after a few misses at the start of every row.
// A prefetch never faults, so the one above the first row is harmless.
template <class S>
void BgrRowCopySimd(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes) {
    constexpr std::size_t kVectorBytes = 16 * S::kLanes;
    // As an address only: the row above may lie outside the frame.
    const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(src) - rowBytes;
    std::size_t i = 0;
    for (; i + 2 * kVectorBytes <= rowBytes; i += 2 * kVectorBytes) {
        for (std::size_t line = 0; line < 2 * kVectorBytes; line += 64) {
            _mm_prefetch(reinterpret_cast<const char*>(next + i + line), _MM_HINT_T0);
        }
        const auto first = S::Load(src + i), second = S::Load(src + i + kVectorBytes);
        S::Store(dst + i, first);
        S::Store(dst + i + kVectorBytes, second);
    }
    BgrRowCopyReference(src + i, dst + i, rowBytes - i);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
