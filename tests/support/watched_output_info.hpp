#pragma once

// A caller that forwards every call to another IOutputInfo and watches how
// the library calls it: calls that overlap (a read-ahead must serialise
// them), the threads other than the job's that call it (kept open, to show
// that they have ended), how far ahead of the plug-in's own request a frame
// is asked for, and calls that come after Close(). With `poisonOnDataCall`
// it hands out copies of the frames and audio, and spoils each at the next
// request of its kind: a library still reading one then would hand the
// plug-in spoilt bytes.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins::testing {

class WatchedOutputInfo final : public IOutputInfo {
public:
    explicit WatchedOutputInfo(IOutputInfo& target) : _target(target) {}
    WatchedOutputInfo(const WatchedOutputInfo&) = delete;
    WatchedOutputInfo& operator=(const WatchedOutputInfo&) = delete;
    ~WatchedOutputInfo() override {
        for (HANDLE thread : _otherThreads) ::CloseHandle(thread);
    }

    // The thread that calls Execute; calls from any other are recorded.
    void JobThread(DWORD id) { _jobThread = id; }
    // The frame the plug-in asked for last, for the look-ahead: called
    // inside GetOutputImage on other threads.
    std::function<std::int32_t()> pluginFrame;
    // Runs inside GetOutputImage, after the target's answer, on any thread.
    std::function<void(std::int32_t frame)> onImage;
    // The same inside GetOutputAudio.
    std::function<void(std::int32_t start)> onAudio;
    void Close() { _closed = true; }
    bool poisonOnDataCall = false;

    int Overlaps() const { return _overlaps.load(); }
    int CallsAfterClose() const { return _afterClose.load(); }
    std::size_t OtherThreadCount() const {
        std::lock_guard lock(_mutex);
        return _otherThreads.size();
    }
    // Frames asked for on other threads, and the most any of them was
    // ahead of the plug-in's request at that moment.
    std::vector<std::int32_t> FramesOnOtherThreads() const {
        std::lock_guard lock(_mutex);
        return _otherFrames;
    }
    std::int32_t MostAhead() const { return _mostAhead.load(); }
    int AudioOnOtherThreads() const { return _audioOnOtherThreads.load(); }
    // True when every other thread that called has ended.
    bool OtherThreadsEnded() const {
        std::lock_guard lock(_mutex);
        return std::all_of(_otherThreads.begin(), _otherThreads.end(),
                           [](HANDLE thread) { return ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; });
    }

    OutputFlags OutputTypes() const override { return Watch([&] { return _target.OutputTypes(); }); }
    std::int32_t OutputImageWidth() const override { return Watch([&] { return _target.OutputImageWidth(); }); }
    std::int32_t OutputImageHeight() const override { return Watch([&] { return _target.OutputImageHeight(); }); }
    std::int32_t OutputImageFrameRateBase() const override {
        return Watch([&] { return _target.OutputImageFrameRateBase(); });
    }
    std::int32_t OutputImageFrameRateScale() const override {
        return Watch([&] { return _target.OutputImageFrameRateScale(); });
    }
    std::int32_t OutputImageFrameCount() const override {
        return Watch([&] { return _target.OutputImageFrameCount(); });
    }
    std::int32_t OutputImageFrameSize() const override { return Watch([&] { return _target.OutputImageFrameSize(); }); }
    std::int32_t OutputAudioSampleRate() const override {
        return Watch([&] { return _target.OutputAudioSampleRate(); });
    }
    std::int32_t OutputAudioChannel() const override { return Watch([&] { return _target.OutputAudioChannel(); }); }
    std::int32_t OutputAudioSampleCount() const override {
        return Watch([&] { return _target.OutputAudioSampleCount(); });
    }
    std::int32_t OutputAudioSampleSize() const override {
        return Watch([&] { return _target.OutputAudioSampleSize(); });
    }
    std::optional<std::wstring> OutputFilePath() const override {
        return Watch([&] { return _target.OutputFilePath(); });
    }
    bool IsOutputAborted() override {
        return Watch([&] {
            Linger();
            return _target.IsOutputAborted();
        });
    }
    std::span<const std::uint8_t> GetOutputImage(std::int32_t frame) override {
        return Watch([&] {
            if (::GetCurrentThreadId() != _jobThread) {
                std::lock_guard lock(_mutex);
                _otherFrames.push_back(frame);
                if (pluginFrame) _mostAhead = std::max(_mostAhead.load(), frame - pluginFrame());
            }
            Linger();
            Poison(_keptImage);
            const std::span<const std::uint8_t> bytes = Keep(_keptImage, _target.GetOutputImage(frame));
            if (onImage) onImage(frame);
            return bytes;
        });
    }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t start, std::int32_t length) override {
        return Watch([&] {
            if (::GetCurrentThreadId() != _jobThread) ++_audioOnOtherThreads;
            Poison(_keptAudio);
            const std::span<const std::uint8_t> bytes = Keep(_keptAudio, _target.GetOutputAudio(start, length));
            if (onAudio) onAudio(start);
            return bytes;
        });
    }
    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t frame) override {
        return Watch([&] { return _target.GetVideoFrameFlags(frame); });
    }
    FrameProgressDelegate FrameProgress() const override { return Watch([&] { return _target.FrameProgress(); }); }
    void FrameProgress(FrameProgressDelegate callback) override { _target.FrameProgress(std::move(callback)); }
    UpdatePreviewDelegate UpdatePreview() const override { return Watch([&] { return _target.UpdatePreview(); }); }
    void UpdatePreview(UpdatePreviewDelegate callback) override { _target.UpdatePreview(std::move(callback)); }

private:
    // Each call counts as "inside" for its whole length.
    template <typename Call>
    auto Watch(Call call) const -> decltype(call()) {
        if (_closed) ++_afterClose;
        if (_inside.fetch_add(1) != 0) ++_overlaps;
        NoteThread();
        struct Leave {
            std::atomic<int>& inside;
            ~Leave() { --inside; }
        } leave{_inside};
        return call();
    }
    void NoteThread() const {
        const DWORD id = ::GetCurrentThreadId();
        if (id == _jobThread) return;
        std::lock_guard lock(_mutex);
        if (std::find(_otherIds.begin(), _otherIds.end(), id) != _otherIds.end()) return;
        HANDLE thread = nullptr;
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &thread, SYNCHRONIZE,
                          FALSE, 0);
        _otherIds.push_back(id);
        _otherThreads.push_back(thread);
    }
    void Poison(std::vector<std::uint8_t>& kept) {
        if (poisonOnDataCall) std::fill(kept.begin(), kept.end(), std::uint8_t{0xEE});
    }
    std::span<const std::uint8_t> Keep(std::vector<std::uint8_t>& kept, std::span<const std::uint8_t> bytes) {
        if (!poisonOnDataCall || bytes.empty()) return bytes;
        kept.assign(bytes.begin(), bytes.end());
        return kept;
    }
    // Long enough for a call on another thread to run into this one.
    static void Linger() { ::Sleep(1); }

    IOutputInfo& _target;
    DWORD _jobThread = 0;
    std::atomic<bool> _closed{false};
    mutable std::atomic<int> _inside{0};
    mutable std::atomic<int> _overlaps{0};
    mutable std::atomic<int> _afterClose{0};
    mutable std::atomic<std::int32_t> _mostAhead{0};
    std::atomic<int> _audioOnOtherThreads{0};
    mutable std::mutex _mutex;
    mutable std::vector<DWORD> _otherIds;
    mutable std::vector<HANDLE> _otherThreads;
    std::vector<std::int32_t> _otherFrames;
    std::vector<std::uint8_t> _keptImage;
    std::vector<std::uint8_t> _keptAudio;
};

}  // namespace kestrom::aviutl::plugins::testing
