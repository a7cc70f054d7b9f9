#pragma once

// The row copies behind BgrToBottomUpBgr: the reference (memcpy), which also
// copies the end of every row, and the vector versions.

#include <cstddef>
#include <cstdint>

#include "pixels/cpu_features.hpp"

namespace kestrom::aviutl::plugins::kernels {

// Copies one whole row, padding included.
using BgrRowCopy = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes);

void BgrRowCopyReference(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes);
#if KESTROM_KERNELS_X86
void BgrRowCopySse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes);
void BgrRowCopyAvx2(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes);
void BgrRowCopyAvx512(const std::uint8_t* src, std::uint8_t* dst, std::size_t rowBytes);
#endif

}  // namespace kestrom::aviutl::plugins::kernels
