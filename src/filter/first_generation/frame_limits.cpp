/*
 * Holds one process-wide pair of size limits behind a mutex. GrowFrameLimits works out the new
 * pair in full and checks it before storing it, so a refused size leaves the old limits in force.
 */
#include "filter/first_generation/frame_limits.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "filter/first_generation/yc_buffer.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {
namespace {

std::mutex g_limitsMutex;
FrameLimits g_limits{kDefaultMaxWidth, kDefaultMaxHeight};

}  // namespace

FrameLimits CurrentFrameLimits() noexcept {
    std::lock_guard lock(g_limitsMutex);
    return g_limits;
}

FrameLimits GrowFrameLimits(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0 || width > 32768 || height > 32768) {
        throw std::length_error("the frame is too large for a first-generation filter");
    }
    std::lock_guard lock(g_limitsMutex);
    // Each side grows on its own: from 2304 x 1536, a frame of 1000 x 2000 gives 2304 x 2000,
    // which takes 27,648,000 bytes against the 268,435,456 allowed.
    const FrameLimits grown{std::max(g_limits.maxWidth, AlignedPitch(width)), std::max(g_limits.maxHeight, height)};
    // Buffers of 6 bytes a pixel must stay well inside a 32-bit process.
    if (static_cast<std::int64_t>(grown.maxWidth) * grown.maxHeight * 6 > 0x10000000) {
        throw std::length_error("the frame is too large for a first-generation filter");
    }
    g_limits = grown;
    return g_limits;
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
