/*
 * Copies a frame one 32-bit word at a time, exchanging two bytes of each, once both spans prove
 * long enough.
 */
#include "pixels/swap_red_blue.hpp"

#include <cstring>

namespace kestrom::aviutl::plugins::kernels {

bool SwapRedBlue(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                 std::int32_t height) {
    if (width < 0 || height < 0) return false;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Dividing the sizes avoids a 4 * pixels product that could wrap and pass a short span.
    if (src.size() / 4 < pixels || dst.size() / 4 < pixels) return false;
    const std::uint8_t* in = src.data();
    std::uint8_t* out = dst.data();
    // Whole words, which compilers turn into vector shuffles.
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t word;
        std::memcpy(&word, in + 4 * i, 4);
        // 0x44332211 becomes 0x44112233: the masked bytes stay, the other two cross over.
        word = (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
        std::memcpy(out + 4 * i, &word, 4);
    }
    return true;
}

}  // namespace kestrom::aviutl::plugins::kernels
