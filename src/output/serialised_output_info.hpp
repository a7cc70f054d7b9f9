#pragma once

// The caller's IOutputInfo as a job sees it. Forwards every call unchanged;
// once Serialise() has been called (a job with read-ahead, whose worker
// thread asks the caller for frames and audio while the plug-in's threads
// ask for the rest), every call and every call of the delegates it returns
// runs under one lock, so the caller never sees two calls at once. Lock()
// holds that lock across several calls (a frame request and the packing
// that reads the buffer it returned); it is recursive, so the calls inside
// take it again.
//
// The worker takes it with LockBehindOthers(): a plug-in's call that waits
// for the lock goes before the worker's next frame, so it waits for one
// frame at most, never behind a run of them.

#include <atomic>
#include <mutex>
#include <utility>

#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins::output {

class SerialisedOutputInfo final : public IOutputInfo {
public:
    explicit SerialisedOutputInfo(IOutputInfo& target) noexcept : _target(target) {}

    IOutputInfo& Target() const noexcept { return _target; }
    // From now on every call is serialised. Called before any second
    // thread can reach the object.
    void Serialise() noexcept { _serialised.store(true); }
    // The lock, when calls are serialised; an empty one otherwise.
    class CallerLock {
    public:
        CallerLock() = default;
        CallerLock(const SerialisedOutputInfo& owner, bool worker);
        CallerLock(CallerLock&& other) noexcept
            : _owner(std::exchange(other._owner, nullptr)), _worker(other._worker), _lock(std::move(other._lock)) {}
        CallerLock& operator=(CallerLock&&) = delete;
        ~CallerLock();

    private:
        const SerialisedOutputInfo* _owner = nullptr;
        bool _worker = false;
        std::unique_lock<std::recursive_mutex> _lock;
    };
    CallerLock Lock() const;
    CallerLock LockBehindOthers() const;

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
    IOutputInfo& _target;
    std::atomic<bool> _serialised{false};
    mutable std::recursive_mutex _mutex;
    // Threads other than the worker waiting for the lock.
    mutable std::atomic<int> _waiting{0};
};

}  // namespace kestrom::aviutl::plugins::output
