#pragma once

// The image size limits the library tells filters (SYS_INFO max_w/max_h)
// and sizes every YC48 buffer by: process-wide, so that buffers of one
// filter, the frames its helpers hand out and the buffers create_yc makes
// share one pitch. They start at a size most clips fit and only grow, when
// a larger frame comes.

#include <cstdint>

namespace kestrom::aviutl::plugins::filter::first_generation {

struct FrameLimits {
    std::int32_t maxWidth;   // a multiple of 16
    std::int32_t maxHeight;
};

inline constexpr std::int32_t kDefaultMaxWidth = 2304;
inline constexpr std::int32_t kDefaultMaxHeight = 1536;
inline constexpr std::int32_t kMinImageSize = 16;

FrameLimits CurrentFrameLimits() noexcept;
// Grows the limits to hold width x height and returns them. Raises
// std::length_error for a size whose buffers leave the 32-bit range.
FrameLimits GrowFrameLimits(std::int32_t width, std::int32_t height);

}  // namespace kestrom::aviutl::plugins::filter::first_generation
