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
//
// kVectors loads go before their stores: with four 32-byte vectors, AVX2
// copies measured markedly faster than with two.
template <class S, int kVectors = 2>
void BgrRowCopySimd(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes) {
    constexpr std::size_t kVectorBytes = 16 * S::kLanes;
    constexpr std::size_t kStepBytes = kVectors * kVectorBytes;
    // As an address only: the row above may lie outside the frame.
    const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(src) - rowBytes;
    std::size_t i = 0;
    for (; i + kStepBytes <= rowBytes; i += kStepBytes) {
        for (std::size_t line = 0; line < kStepBytes; line += 64) {
            _mm_prefetch(reinterpret_cast<const char*>(next + i + line), _MM_HINT_T0);
        }
        typename S::V v[kVectors];
        for (int k = 0; k < kVectors; ++k) v[k] = S::Load(src + i + k * kVectorBytes);
        for (int k = 0; k < kVectors; ++k) S::Store(dst + i + k * kVectorBytes, v[k]);
    }
    BgrRowCopyReference(src + i, dst + i, rowBytes - i);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
