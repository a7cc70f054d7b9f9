#pragma once

// The caller's IOutputInfo as a job sees it. Forwards every call unchanged;
// once Serialise() has been called (a job with read-ahead, whose worker
// thread asks the caller for frames and audio while the plug-in's threads
// ask for the rest), every call and every call of the delegates it returns
// runs under one lock, so the caller never sees two calls at once. Lock()
// holds that lock across several calls (a frame request and the size
// properties read with it); it is recursive, so the calls inside take it
// again. The workers take it with LockBehindOthers(): a plug-in's call
// that waits for the lock goes before a worker's next call, and the audio
// worker's (short) call before the frame worker's.
//
// HoldFrame() is held from a frame request until the frame it returned has
// been packed, and HoldAudio() likewise for audio: the caller is asked for
// no other frame (or audio) meanwhile, so its buffer stays as it was, while
// its other calls (the other kind's data among them, abort, frame flags,
// progress) need not wait for the packing.

#include <atomic>
#include <optional>

#include "kestrom/aviutl/plugins/types.hpp"
#include "output/turn_taking_mutex.hpp"

namespace kestrom::aviutl::plugins::output {

class SerialisedOutputInfo final : public IOutputInfo {
public:
    explicit SerialisedOutputInfo(IOutputInfo& target) noexcept : _target(target) {}

    IOutputInfo& Target() const noexcept { return _target; }
    // From now on every call is serialised. Called before any second
    // thread can reach the object.
    void Serialise() noexcept { _serialised.store(true); }
    // The lock, when calls are serialised; an empty one otherwise.
    using CallerLock = TurnTakingMutex::Hold;
    using Worker = TurnTakingMutex::Turn;
    CallerLock Lock() const { return Take(_calls, Worker::Plugin); }
    // `worker`: ShortWorker for the audio worker, LongWorker for the frames'.
    CallerLock LockBehindOthers(Worker worker) const { return Take(_calls, worker); }
    // The lock if it is free now (or calls are not serialised); nothing
    // while another thread is in the caller.
    std::optional<CallerLock> TryLock() const {
        if (!_serialised.load()) return CallerLock{};
        CallerLock lock = _calls.TryTake();
        if (!lock.Holds()) return std::nullopt;
        return lock;
    }
    // The caller's frame or audio, when calls are serialised; taken before
    // Lock().
    CallerLock HoldFrame(bool worker) const { return Take(_frame, worker ? Worker::LongWorker : Worker::Plugin); }
    CallerLock HoldAudio(bool worker) const { return Take(_audio, worker ? Worker::ShortWorker : Worker::Plugin); }

    OutputFlags OutputTypes() const override;
    std::int32_t OutputImageWidth() const override;
    std::int32_t OutputImageHeight() const override;
    std::int32_t OutputImageFrameRateBase() const override;
    std::int32_t OutputImageFrameRateScale() const override;
    std::int32_t OutputImageFrameCount() const override;
    std::int32_t OutputImageFrameSize() const override;
    std::int32_t OutputAudioSampleRate() const override;
    std::int32_t OutputAudioChannel() const override;
    std::int32_t OutputAudioSampleCount() const override;
    std::int32_t OutputAudioSampleSize() const override;
    std::optional<std::wstring> OutputFilePath() const override;
    bool IsOutputAborted() override;
    std::span<const std::uint8_t> GetOutputImage(std::int32_t frame) override;
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t start, std::int32_t length) override;
    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t frame) override;
    FrameProgressDelegate FrameProgress() const override;
    void FrameProgress(FrameProgressDelegate callback) override;
    UpdatePreviewDelegate UpdatePreview() const override;
    void UpdatePreview(UpdatePreviewDelegate callback) override;

private:
    CallerLock Take(TurnTakingMutex& mutex, Worker turn) const {
        if (!_serialised.load()) return {};
        return mutex.Take(turn);
    }

    IOutputInfo& _target;
    std::atomic<bool> _serialised{false};
    mutable TurnTakingMutex _calls;
    mutable TurnTakingMutex _frame;
    mutable TurnTakingMutex _audio;
};

}  // namespace kestrom::aviutl::plugins::output
