#pragma once

// The vector row copy of BgrToBottomUpBgr, done here rather than by memcpy:
// some memcpy implementations slow down several times when the destination
// lies a little ahead of the source modulo the page size, as rows of two
// frame buffers may.

#include <cstddef>
#include <cstdint>

#include "pixels/bgr_to_bottom_up_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

template <class S>
void BgrRowCopySimd(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes) {
    constexpr std::size_t kVectorBytes = 16 * S::kLanes;
    std::size_t i = 0;
    for (; i + 2 * kVectorBytes <= rowBytes; i += 2 * kVectorBytes) {
        const auto first = S::Load(src + i), second = S::Load(src + i + kVectorBytes);
        S::Store(dst + i, first);
        S::Store(dst + i + kVectorBytes, second);
    }
    BgrRowCopyReference(src + i, dst + i, rowBytes - i);
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels
