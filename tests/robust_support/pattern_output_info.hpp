#pragma once

// A caller of output jobs whose frames and audio follow the pattern the
// hostile output plug-in checks: byte i of the top-down 24-bit BGR frame f
// is (7 i + 31 f + id) mod 256, audio byte i of a request from `start` is
// (start + i) mod 256. Any frame number gives a frame and any request a
// buffer, so that a plug-in asking for odd numbers is answered. It can be
// told to raise from any of its members, to answer with short or empty
// buffers, or to change its size between frames. It may be called from
// several threads at once.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kestrom/aviutl/plugins/output_plugin.hpp"

namespace kestrom::aviutl::plugins::testing {

// The caller's members, in the order of the interface.
enum class CallerMember : int {
    OutputTypes, OutputImageWidth, OutputImageHeight, OutputImageFrameRateBase, OutputImageFrameRateScale,
    OutputImageFrameCount, OutputImageFrameSize, OutputAudioSampleRate, OutputAudioChannel,
    OutputAudioSampleCount, OutputAudioSampleSize, OutputFilePath, IsOutputAborted, GetOutputImage,
    GetOutputAudio, GetVideoFrameFlags, FrameProgress, UpdatePreview, Count
};

inline const char* CallerMemberName(CallerMember member) {
    static const char* const names[] = {
        "OutputTypes", "OutputImageWidth", "OutputImageHeight", "OutputImageFrameRateBase",
        "OutputImageFrameRateScale", "OutputImageFrameCount", "OutputImageFrameSize", "OutputAudioSampleRate",
        "OutputAudioChannel", "OutputAudioSampleCount", "OutputAudioSampleSize", "OutputFilePath",
        "IsOutputAborted", "GetOutputImage", "GetOutputAudio", "GetVideoFrameFlags", "FrameProgress",
        "UpdatePreview"};
    return names[static_cast<int>(member)];
}

inline std::int32_t PatternBgrStride(std::int32_t width) { return ((width + 1) * 3 / 4) * 4; }

inline std::uint8_t PatternFrameByte(std::uint32_t id, std::int32_t frame, std::size_t i) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(i) * 7u + static_cast<std::uint32_t>(frame) * 31u + id);
}

class PatternOutputInfo : public IOutputInfo {
public:
    // `mode` and `id` name the hostile plug-in's mode and result slot; the
    // output path is C:\hostile\<mode>-<id>.out.
    PatternOutputInfo(const std::string& mode, int id)
        : id(static_cast<std::uint32_t>(id)),
          path(L"C:\\hostile\\" + std::wstring(mode.begin(), mode.end()) + L"-" + std::to_wstring(id) + L".out") {}

    // The job. Width and height may be changed by `before` while a job runs.
    std::uint32_t id;
    std::optional<std::wstring> path;
    OutputFlags types = OutputFlags::Video | OutputFlags::Audio;
    std::atomic<std::int32_t> width{8}, height{4};
    std::int32_t rateBase = 30, rateScale = 1, frameCount = 30;
    std::optional<std::int32_t> frameSize;  // default: the frame of the current size
    std::int32_t sampleRate = 48000, channels = 2, sampleCount = 48000;
    std::atomic<std::int32_t> sampleSize{4};
    std::function<bool()> aborted = [] { return false; };
    FrameProgressDelegate progress;
    UpdatePreviewDelegate preview;

    // Hostility: runs first in every member (it may raise), and frames
    // shortened by `frameShortBy` bytes (all of them: empty).
    std::function<void(CallerMember)> before;
    std::atomic<std::int32_t> frameShortBy{0};

    long Calls(CallerMember member) const { return _calls[static_cast<int>(member)].load(); }

    OutputFlags OutputTypes() const override { return Enter(CallerMember::OutputTypes), types; }
    std::int32_t OutputImageWidth() const override { return Enter(CallerMember::OutputImageWidth), width.load(); }
    std::int32_t OutputImageHeight() const override { return Enter(CallerMember::OutputImageHeight), height.load(); }
    std::int32_t OutputImageFrameRateBase() const override {
        return Enter(CallerMember::OutputImageFrameRateBase), rateBase;
    }
    std::int32_t OutputImageFrameRateScale() const override {
        return Enter(CallerMember::OutputImageFrameRateScale), rateScale;
    }
    std::int32_t OutputImageFrameCount() const override { return Enter(CallerMember::OutputImageFrameCount), frameCount; }
    std::int32_t OutputImageFrameSize() const override {
        Enter(CallerMember::OutputImageFrameSize);
        return frameSize.value_or(PatternBgrStride(width.load()) * height.load());
    }
    std::int32_t OutputAudioSampleRate() const override { return Enter(CallerMember::OutputAudioSampleRate), sampleRate; }
    std::int32_t OutputAudioChannel() const override { return Enter(CallerMember::OutputAudioChannel), channels; }
    std::int32_t OutputAudioSampleCount() const override {
        return Enter(CallerMember::OutputAudioSampleCount), sampleCount;
    }
    std::int32_t OutputAudioSampleSize() const override {
        return Enter(CallerMember::OutputAudioSampleSize), sampleSize.load();
    }
    std::optional<std::wstring> OutputFilePath() const override { return Enter(CallerMember::OutputFilePath), path; }
    bool IsOutputAborted() override { return Enter(CallerMember::IsOutputAborted), aborted(); }

    std::span<const std::uint8_t> GetOutputImage(std::int32_t frame) override {
        Enter(CallerMember::GetOutputImage);
        const std::int32_t w = width.load(), h = height.load();
        const std::int64_t bytes = w < 0 || h < 0 ? 0 : static_cast<std::int64_t>(PatternBgrStride(w)) * h;
        const std::int64_t kept = std::max<std::int64_t>(0, bytes - frameShortBy.load());
        std::vector<std::uint8_t>& storage = Storage();
        storage.resize(static_cast<std::size_t>(kept));
        for (std::size_t i = 0; i < storage.size(); ++i) storage[i] = PatternFrameByte(id, frame, i);
        return storage;
    }

    // Up to a second of audio per request; nothing for a negative start or
    // length.
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t start, std::int32_t length) override {
        Enter(CallerMember::GetOutputAudio);
        std::vector<std::uint8_t>& storage = Storage();
        const std::int64_t samples = start < 0 || length < 0 ? 0 : std::min<std::int64_t>(length, 48000);
        storage.resize(static_cast<std::size_t>(samples * 4));
        for (std::size_t i = 0; i < storage.size(); ++i) {
            storage[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(i));
        }
        return storage;
    }

    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t frame) override {
        Enter(CallerMember::GetVideoFrameFlags);
        return frame % 10 == 0 ? OutputVideoFrameFlags::KeyFrame : OutputVideoFrameFlags::None;
    }
    FrameProgressDelegate FrameProgress() const override { return Enter(CallerMember::FrameProgress), progress; }
    void FrameProgress(FrameProgressDelegate callback) override { progress = std::move(callback); }
    UpdatePreviewDelegate UpdatePreview() const override { return Enter(CallerMember::UpdatePreview), preview; }
    void UpdatePreview(UpdatePreviewDelegate callback) override { preview = std::move(callback); }

private:
    void Enter(CallerMember member) const {
        _calls[static_cast<int>(member)].fetch_add(1);
        if (before) before(member);
    }

    // One buffer per thread: a span handed out stays valid until the same
    // thread asks again. Kept here rather than in a thread_local vector: the
    // mingw-w64 runtime frees a thread's thread_local storage before it runs
    // the destructors of the objects in it, so such a vector would be
    // destroyed (and its block freed) from freed memory.
    std::vector<std::uint8_t>& Storage() const {
        const std::lock_guard lock(_storageMutex);
        return _storage[std::this_thread::get_id()];
    }
    mutable std::mutex _storageMutex;
    mutable std::unordered_map<std::thread::id, std::vector<std::uint8_t>> _storage;

    mutable std::atomic<long> _calls[static_cast<int>(CallerMember::Count)] = {};
};

}  // namespace kestrom::aviutl::plugins::testing
