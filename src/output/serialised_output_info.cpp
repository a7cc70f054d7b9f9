/*
 * Stands in front of another output info and forwards each call to _target, first taking Lock()
 * and keeping its result in a local until the call has returned. Getters, frame and audio requests
 * and delegate access all follow this one pattern, so a new forwarding method must do the same.
 * Delegates need more, since they run after the getter has returned: while _serialised is set they
 * are wrapped to take the lock again when called.
 */
#include "output/serialised_output_info.hpp"

namespace kestrom::aviutl::plugins::output {

OutputFlags SerialisedOutputInfo::OutputTypes() const {
    const auto lock = Lock();
    return _target.OutputTypes();
}

std::int32_t SerialisedOutputInfo::OutputImageWidth() const {
    const auto lock = Lock();
    return _target.OutputImageWidth();
}

std::int32_t SerialisedOutputInfo::OutputImageHeight() const {
    const auto lock = Lock();
    return _target.OutputImageHeight();
}

std::int32_t SerialisedOutputInfo::OutputImageFrameRateBase() const {
    const auto lock = Lock();
    return _target.OutputImageFrameRateBase();
}

std::int32_t SerialisedOutputInfo::OutputImageFrameRateScale() const {
    const auto lock = Lock();
    return _target.OutputImageFrameRateScale();
}

std::int32_t SerialisedOutputInfo::OutputImageFrameCount() const {
    const auto lock = Lock();
    return _target.OutputImageFrameCount();
}

std::int32_t SerialisedOutputInfo::OutputImageFrameSize() const {
    const auto lock = Lock();
    return _target.OutputImageFrameSize();
}

std::int32_t SerialisedOutputInfo::OutputAudioSampleRate() const {
    const auto lock = Lock();
    return _target.OutputAudioSampleRate();
}

std::int32_t SerialisedOutputInfo::OutputAudioChannel() const {
    const auto lock = Lock();
    return _target.OutputAudioChannel();
}

std::int32_t SerialisedOutputInfo::OutputAudioSampleCount() const {
    const auto lock = Lock();
    return _target.OutputAudioSampleCount();
}

std::int32_t SerialisedOutputInfo::OutputAudioSampleSize() const {
    const auto lock = Lock();
    return _target.OutputAudioSampleSize();
}

std::optional<std::wstring> SerialisedOutputInfo::OutputFilePath() const {
    const auto lock = Lock();
    // The returned value is built before `lock` is destroyed, so the path is copied or moved out
    // while still covered.
    return _target.OutputFilePath();
}

bool SerialisedOutputInfo::IsOutputAborted() {
    const auto lock = Lock();
    return _target.IsOutputAborted();
}

std::span<const std::uint8_t> SerialisedOutputInfo::GetOutputImage(std::int32_t frame) {
    const auto lock = Lock();
    // The lock covers the request, not the later reading of the bytes: the span is a view, and its
    // lifetime is up to the target.
    return _target.GetOutputImage(frame);
}

std::span<const std::uint8_t> SerialisedOutputInfo::GetOutputAudio(std::int32_t start, std::int32_t length) {
    const auto lock = Lock();
    return _target.GetOutputAudio(start, length);
}

OutputVideoFrameFlags SerialisedOutputInfo::GetVideoFrameFlags(std::int32_t frame) {
    const auto lock = Lock();
    return _target.GetVideoFrameFlags(frame);
}

// The delegates are the caller's code too: they run under the same lock.
FrameProgressDelegate SerialisedOutputInfo::FrameProgress() const {
    const auto lock = Lock();
    FrameProgressDelegate progress = _target.FrameProgress();
    // The flag is read when the delegate is fetched. One fetched while it is clear is the target's
    // own and stays unwrapped, even if the flag is set later; an empty delegate stays empty so
    // that callers can still test for it.
    if (!progress || !_serialised.load()) return progress;
    // The wrapper owns its copy of the delegate but only borrows `this`, so it must not be called
    // after this object is gone.
    return [this, progress = std::move(progress)](std::int32_t frames, std::int32_t totalFrames) {
        const auto inner = Lock();
        return progress(frames, totalFrames);
    };
}

void SerialisedOutputInfo::FrameProgress(FrameProgressDelegate callback) {
    const auto lock = Lock();
    // The callback is stored in the target as given; wrapping happens only on the way out, in the
    // getter.
    _target.FrameProgress(std::move(callback));
}

UpdatePreviewDelegate SerialisedOutputInfo::UpdatePreview() const {
    const auto lock = Lock();
    UpdatePreviewDelegate preview = _target.UpdatePreview();
    if (!preview || !_serialised.load()) return preview;
    return [this, preview = std::move(preview)] {
        // Taken at each call, because the getter's own lock ended when it returned this wrapper.
        const auto inner = Lock();
        return preview();
    };
}

void SerialisedOutputInfo::UpdatePreview(UpdatePreviewDelegate callback) {
    const auto lock = Lock();
    _target.UpdatePreview(std::move(callback));
}

}  // namespace kestrom::aviutl::plugins::output
