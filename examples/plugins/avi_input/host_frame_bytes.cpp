#include "host_frame_bytes.hpp"

#include <algorithm>
#include <limits>

#include "riff.hpp"

namespace kestrom::examples::avi {

std::uint64_t HostFrameBufferBytes(std::span<const std::uint8_t> bitmapInfoHeader) {
    if (bitmapInfoHeader.size() < 40) return 0;
    // Magnitudes in unsigned 64 bits: |INT32_MIN| has no 32-bit value, and a
    // row of up to 65535 bits x 2^31 pixels times 2^31 rows leaves 64 bits.
    const auto magnitude = [](std::uint32_t field) {
        const auto value = static_cast<std::int32_t>(field);
        return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                         : static_cast<std::uint64_t>(value);
    };
    const std::uint64_t width = magnitude(LoadU32(bitmapInfoHeader, 4));
    const std::uint64_t height = magnitude(LoadU32(bitmapInfoHeader, 8));
    const std::uint64_t bits = std::max<std::uint64_t>(LoadU16(bitmapInfoHeader, 14), 48);
    const std::uint64_t row = (bits * width + 31) / 32 * 4;  // at most 2^47: no overflow
    if (height != 0 && row > std::numeric_limits<std::uint64_t>::max() / height) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return row * height;
}

}  // namespace kestrom::examples::avi
