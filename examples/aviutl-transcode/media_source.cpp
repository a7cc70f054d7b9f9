/*
 * Feeds an output plug-in with frames and audio pulled from an input plug-in on demand. The
 * constructor settles the picture size, the frame rate and the stretch of audio that belongs to
 * the chosen frames; the getters then translate positions within the job to positions in the
 * input. GetOutputImage reuses _frame on each call, so a returned picture holds only until the
 * next one.
 */
#include "media_source.hpp"

#include <algorithm>
#include <cstring>

namespace examples {

using namespace kestrom::aviutl::plugins;

namespace {

// Rounds a row of 3 bytes per pixel up to a multiple of 4: width 5 needs 15 bytes and gets 16,
// width 4 needs 12 and gets 12.
std::int32_t BgrStride(std::int32_t width) { return ((width + 1) * 3 / 4) * 4; }

}  // namespace

MediaSource::MediaSource(InputPlugin& input, std::int32_t firstFrame, std::int32_t frameCount,
                         std::wstring outputPath, const std::atomic<bool>& abortRequested, FilterChain* filters)
    : _input(input), _filters(filters != nullptr && !filters->Empty() ? filters : nullptr), _firstFrame(firstFrame),
      _frameCount(frameCount),
      _outputPath(std::move(outputPath)), _abortRequested(abortRequested) {
    auto info = input.MediaFileInfo();
    const bool video = HasFlag(info->InputTypes(), InputMediaFlags::Video);
    const bool audio = HasFlag(info->InputTypes(), InputMediaFlags::Audio);
    if (video) {
        _types |= OutputFlags::Video;
        _inputWidth = _width = info->InputImageWidth();
        _inputHeight = _height = info->InputImageHeight();
        _rateBase = info->InputImageFrameRateBase();
        // At least 1, because GetOutputAudio divides by it.
        _rateScale = std::max(1, info->InputImageFrameRateScale());
        if (_filters != nullptr && _width > 0 && _height > 0) {
            // The size resizing filters give, taken before any frame is read.
            const std::vector<std::uint8_t> black(static_cast<std::size_t>(_width) * _height * 4, 0);
            const FilterImage& image = _filters->Image(black, _width, _height, Context(_firstFrame));
            _width = image.width;
            _height = image.height;
        }
    }
    // Sized only now that the filters have settled the width and height. It starts black, which is
    // what an unreadable first frame shows.
    _frame.assign(static_cast<std::size_t>(BgrStride(_width)) * _height, 0);
    if (audio) {
        _types |= OutputFlags::Audio;
        if (video && _rateBase > 0) {
            // The audio that plays alongside the chosen frames.
            auto at = [&](std::int64_t frame) {
                // Worked out in 64 bits: at 30000/1001 frames per second, frame 30 starts at 30 *
                // 1001 * 48000 / 30000 = sample 48048.
                return static_cast<std::int32_t>(frame * _rateScale * 48000 / _rateBase);
            };
            _audioFirst = std::min(at(_firstFrame), info->InputAudioSampleCount());
            // The end is converted from its own frame number rather than from a duration, so
            // adjoining frame ranges meet without a gap or overlap from rounding. Audio shorter
            // than the video is cut at its last sample.
            _audioCount = std::min(at(static_cast<std::int64_t>(_firstFrame) + _frameCount),
                                   info->InputAudioSampleCount()) - _audioFirst;
        } else {
            _audioCount = info->InputAudioSampleCount();
        }
    }
}

// Positions are those of the whole input, not of the chosen range, so a filter that depends on
// time acts the same when only part of the file is written.
FilterFrameContext MediaSource::Context(std::int32_t frame) const {
    FilterFrameContext context;
    context.frame = frame;
    context.frameCount = std::max(1, _input.MediaFileInfo()->InputImageFrameCount());
    if (_rateBase > 0) {
        context.rate = _rateBase;
        context.scale = _rateScale;
    }
    return context;
}

std::int32_t MediaSource::OutputImageFrameSize() const { return BgrStride(_width) * _height; }

std::span<const std::uint8_t> MediaSource::GetOutputImage(std::int32_t frame) {
    const std::int32_t wanted = _firstFrame + frame;
    // Inter-frame codecs decode right only in order: catch up from the last
    // decoded frame when the plug-in skips ahead.
    InputPlugin::Buffer bgra;
    // With frame 10 next, asking for 12 reads 10, 11 and 12 and keeps the last. A step back, or a
    // jump of 300 frames or more, reads the wanted frame directly.
    const std::int32_t from = wanted >= _nextDecodedFrame && wanted - _nextDecodedFrame < 300 ? _nextDecodedFrame : wanted;
    for (std::int32_t n = from; n <= wanted; ++n) bgra = _input.ReadMediaFileImage(n);
    _nextDecodedFrame = wanted + 1;
    if (!bgra) return _frame;  // an unreadable frame repeats the last one
    const FilterImage* filtered = nullptr;
    // Only the wanted frame is filtered, not those read to catch up.
    if (_filters != nullptr) filtered = &_filters->Image(*bgra, _inputWidth, _inputHeight, Context(wanted));
    const std::uint8_t* pixels = filtered == nullptr ? bgra->data() : filtered->bgra.data();
    const std::int32_t width = filtered == nullptr ? _inputWidth : filtered->width;
    const std::int32_t height = filtered == nullptr ? _inputHeight : filtered->height;
    const std::int32_t stride = BgrStride(_width);
    // Clears the previous picture, so a smaller image is surrounded by black and not by old
    // pixels; row padding is zeroed too.
    std::fill(_frame.begin(), _frame.end(), std::uint8_t{0});
    for (std::int32_t y = 0; y < std::min(_height, height); ++y) {
        // Source rows are packed at the image's own width, while target rows follow the output
        // stride; the two can differ.
        const std::uint8_t* src = pixels + static_cast<std::size_t>(y) * width * 4;
        std::uint8_t* dst = _frame.data() + static_cast<std::size_t>(y) * stride;
        for (std::int32_t x = 0; x < std::min(_width, width); ++x) {
            // Blue, green and red are copied and the fourth byte is dropped.
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    return _frame;
}

std::span<const std::uint8_t> MediaSource::GetOutputAudio(std::int32_t start, std::int32_t length) {
    if (start < 0 || length <= 0 || start >= _audioCount) return std::span<const std::uint8_t>(_silence.data(), 0);
    // Near the end the answer is shorter than asked: with 1000 samples, start 900 and length 200
    // give 100 samples, or 400 bytes.
    length = std::min(length, _audioCount - start);
    auto audio = _input.ReadMediaFileAudio(_audioFirst + start, length);
    const std::size_t bytes = static_cast<std::size_t>(length) * 4;
    if (!audio) {
        // A failed read becomes silence of the same length, so later audio stays in step with the
        // video.
        _silence.assign(bytes, 0);
        return _silence;
    }
    if (_filters == nullptr) return std::span<const std::uint8_t>(audio->data(), bytes);
    // The filters get a writable view, so they work on a copy.
    _audio.assign(audio->data(), audio->data() + bytes);
    const std::int64_t at = static_cast<std::int64_t>(_audioFirst) + start;
    // The inverse of the constructor's conversion: sample 48048 at 30000/1001 is frame 30 again.
    // Without a frame rate it is frame 0.
    const auto frame = _rateBase > 0 ? static_cast<std::int32_t>(at * _rateBase / (48000LL * _rateScale)) : 0;
    _filters->Audio(std::span(reinterpret_cast<std::int16_t*>(_audio.data()), bytes / 2), at, Context(frame));
    return _audio;
}

// Each picture is handed over whole, so each can stand as a key frame however the input was coded.
OutputVideoFrameFlags MediaSource::GetVideoFrameFlags(std::int32_t) { return OutputVideoFrameFlags::KeyFrame; }

}  // namespace examples
