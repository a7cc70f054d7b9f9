/*
 * Hands a filter frames as YC48 or as a 24-bit DIB, between Begin and End. Frames come from the
 * source given to Begin or, without one, from the current frame alone. ReadBgra is the common way
 * in; Yc48 keeps its converted frames in a list, latest used first, that survives from call to
 * call while the source stays the same, whereas Dib24 rebuilds a single buffer each time.
 */
#include "filter/first_generation/source_frames.hpp"

#include <algorithm>
#include <cstring>

#include "filter/first_generation/frame_limits.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/yc48_to_bgra.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

void SourceFrames::Begin(IFilterSource* source, const CurrentFrame& current, std::int32_t frameCount) {
    if (source != _cachedSource || source == nullptr) _cache.clear();
    _source = source;
    _cachedSource = source;
    _current = current;
    _inCall = true;
    // Without a source the count always covers the current frame, so Clip cannot move it: frame 5
    // with a count of 3 gives 6.
    _frameCount = source != nullptr ? source->FrameCount() : std::max(frameCount, current.frame + 1);
}

void SourceFrames::End() noexcept {
    _source = nullptr;
    _inCall = false;
    _current.bgra = {};
    _current.yc48 = {};
    // Without a source, the frames kept were the call's own.
    if (_cachedSource == nullptr) _cache.clear();
}

std::int32_t SourceFrames::Width() const noexcept {
    return _source != nullptr ? _source->FrameWidth() : _current.width;
}

std::int32_t SourceFrames::Height() const noexcept {
    return _source != nullptr ? _source->FrameHeight() : _current.height;
}

std::int32_t SourceFrames::Clip(std::int32_t n) const noexcept {
    // With 10 frames, -1 becomes 0 and 12 becomes 9. The inner max keeps the upper bound from
    // falling below 0 when the count is 0, as clamp requires.
    return std::clamp(n, 0, std::max(_frameCount - 1, 0));
}

bool SourceFrames::ReadBgra(std::int32_t n, std::span<const std::uint8_t>& bgra, std::int32_t& width,
                            std::int32_t& height) {
    if (!_inCall) return false;
    if (_source != nullptr) {
        width = _source->FrameWidth();
        height = _source->FrameHeight();
        if (width <= 0 || height <= 0) return false;
        bgra = _source->SourceFrame(n);
        // A frame shorter than its size needs counts as unreadable: 100 x 50 needs 20,000 bytes.
        return bgra.size() >= static_cast<std::size_t>(width) * height * 4;
    }
    if (n != _current.frame) return false;
    width = _current.width;
    height = _current.height;
    if (!_current.bgra.empty()) {
        bgra = _current.bgra;
        return true;
    }
    // The span handed back then points into this scratch buffer and lasts until the next
    // conversion overwrites it.
    _bgraScratch.resize(static_cast<std::size_t>(width) * height * 4);
    const std::span<const std::uint8_t> yc(reinterpret_cast<const std::uint8_t*>(_current.yc48.data()),
                                           _current.yc48.size_bytes());
    if (!kernels::Yc48ToBgra(yc, _bgraScratch, width, height)) return false;
    bgra = _bgraScratch;
    return true;
}

abi::PIXEL_YC* SourceFrames::Yc48(std::int32_t n) {
    if (!_inCall) return nullptr;
    n = Clip(n);
    const std::int32_t pitch = CurrentFrameLimits().maxWidth;
    for (auto it = _cache.begin(); it != _cache.end(); ++it) {
        if (it->frame != n) continue;
        if (it->pixels.pitch() != pitch) {
            // A different pitch means the limits have grown since, so the whole cache goes, along
            // with pointers handed out earlier. The loop must end here because clear() invalidates
            // the iterator.
            _cache.clear();
            break;
        }
        // Splicing moves the list node without copying pixels, so pointers to this frame stay good
        // and it becomes the last in line to be dropped.
        _cache.splice(_cache.begin(), _cache, it);
        return _cache.front().pixels.data();
    }
    std::int32_t width = 0, height = 0;
    YcBuffer pixels;
    if (_source == nullptr && n == _current.frame && !_current.yc48.empty()) {
        width = _current.width;
        height = _current.height;
        if (width > pitch) return nullptr;
        pixels = YcBuffer(pitch, height);
        for (std::int32_t y = 0; y < height; ++y) {
            // Source rows are packed while buffer rows lie pitch pixels apart: at width 720 and
            // pitch 2304, 4320 bytes are copied and the next row starts 13,824 bytes on.
            std::memcpy(pixels.data() + static_cast<std::size_t>(y) * pitch,
                        _current.yc48.data() + static_cast<std::size_t>(y) * width * 3,
                        static_cast<std::size_t>(width) * 6);
        }
    } else {
        std::span<const std::uint8_t> bgra;
        if (!ReadBgra(n, bgra, width, height) || width > pitch) return nullptr;
        pixels = YcBuffer(pitch, height);
        const std::span<std::uint8_t> dst(reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.bytes());
        if (!kernels::BgraToYc48(bgra, dst, width, height, static_cast<std::int64_t>(pitch) * 6)) return nullptr;
    }
    // The frame unused for longest makes room, so a returned pointer lasts until kCachedFrames
    // other frames have been fetched after it or the cache is cleared.
    if (_cache.size() >= kCachedFrames) _cache.pop_back();
    _cache.push_front(Cached{n, std::move(pixels)});
    return _cache.front().pixels.data();
}

// The span points into _dib, which the next call overwrites; an unreadable frame gives an empty
// span.
std::span<const std::uint8_t> SourceFrames::Dib24(std::int32_t n) {
    std::span<const std::uint8_t> bgra;
    std::int32_t width = 0, height = 0;
    if (!ReadBgra(Clip(n), bgra, width, height)) return {};
    const auto stride = static_cast<std::size_t>(kernels::DibStride(24, width));
    _dib.assign(stride * static_cast<std::size_t>(height), 0);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* s = bgra.data() + static_cast<std::size_t>(y) * width * 4;
        // DIB rows run bottom to top: at height 3, row 0 goes to 2 * stride. The zeros from assign
        // remain as row padding.
        std::uint8_t* d = _dib.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        for (std::int32_t x = 0; x < width; ++x, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return _dib;
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
