#pragma once

// The source frames a filter asks for through its helper functions, taken
// from the caller's IFilterSource (or, without one, the frame being
// processed) and kept as YC48 in the library's pitch until they leave a small
// cache. Frame numbers outside the clip are brought to its first or last
// frame, as the editor does for a filter asking for neighbours at the ends.

#include <cstdint>
#include <list>
#include <span>
#include <vector>

#include "filter/first_generation/yc_buffer.hpp"
#include "kestrom/aviutl/plugins/filter_plugin.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

// The frame the filter is called for, as the caller gave it.
struct CurrentFrame {
    std::int32_t frame = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::span<const std::uint8_t> bgra;     // one of the two is set
    std::span<const std::int16_t> yc48;
};

class SourceFrames {
public:
    // Frames kept at once: a deinterlacer reads a few on either side.
    static constexpr std::size_t kCachedFrames = 5;

    // Set for the length of a call; a different source drops the cache.
    void Begin(IFilterSource* source, const CurrentFrame& current, std::int32_t frameCount);
    void End() noexcept;

    // Frame n (brought into the clip) as YC48 rows of the current pitch;
    // null when it cannot be had. Valid until it leaves the cache.
    abi::PIXEL_YC* Yc48(std::int32_t n);
    // Frame n as a bottom-up 24-bit DIB (rows padded to 4 bytes); empty when
    // it cannot be had. Valid until the next call.
    std::span<const std::uint8_t> Dib24(std::int32_t n);
    // The size of the source frames (the frame's own without a source).
    std::int32_t Width() const noexcept;
    std::int32_t Height() const noexcept;
    std::int32_t FrameCount() const noexcept { return _frameCount; }
    // Drops the cache (after the pitch changed).
    void Clear() noexcept { _cache.clear(); }

private:
    struct Cached {
        std::int32_t frame;
        YcBuffer pixels;
    };
    std::int32_t Clip(std::int32_t n) const noexcept;
    bool ReadBgra(std::int32_t n, std::span<const std::uint8_t>& bgra, std::int32_t& width, std::int32_t& height);

    IFilterSource* _source = nullptr;
    const IFilterSource* _cachedSource = nullptr;
    bool _inCall = false;
    CurrentFrame _current;
    std::int32_t _frameCount = 0;
    std::list<Cached> _cache;  // most recent first
    std::vector<std::uint8_t> _dib;
    std::vector<std::uint8_t> _bgraScratch;
};

}  // namespace kestrom::aviutl::plugins::filter::first_generation
