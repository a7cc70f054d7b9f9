#pragma once

// 32-bit pixels between B,G,R,A and R,G,B,A byte order: the first and third
// byte of every pixel trade places (the same step both ways).

#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::kernels {

// Returns false, writing nothing, when either span is shorter than
// 4 x width x height bytes or a dimension is negative.
bool SwapRedBlue(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                 std::int32_t height);

}  // namespace kestrom::aviutl::plugins::kernels
