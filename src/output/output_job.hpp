#pragma once

// One output job: the plug-in's OUTPUT_INFO record filled from the caller's
// IOutputInfo, the two hand-over buffers, the job's YUY2 settings, its
// flags and the seven handlers that answer the plug-in's callbacks. The
// object lives from the job's start to its end; destroying it frees every
// part of the job's state, once.
//
// Failures of the caller's object inside a handler never cross the
// plug-in's C frames: the handler keeps the first one and turns the job
// into an aborting one (abort query 1, progress and preview 0, flags 0,
// zero-filled frames of the format asked for, audio with readed 0); the
// job's runner raises it once the plug-in has returned.

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "kestrom/aviutl/plugins/types.hpp"
#include "output/callback_handlers.hpp"
#include "output/entry_points.hpp"
#include "output/frame_packing.hpp"
#include "output/hand_over_buffer.hpp"
#include "plugin_abi/output_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::output {

class OutputJob final : public CallbackHandlers {
public:
    // Registers the job for `info`, with a zero-filled record and no buffers.
    explicit OutputJob(IOutputInfo& info) noexcept;
    OutputJob(const OutputJob&) = delete;
    OutputJob& operator=(const OutputJob&) = delete;
    ~OutputJob() = default;

    // Reads the caller's properties into the record (each once, in record
    // order), converts the output path to ANSI, claims and installs the
    // entry points and fixes the YUY2 settings. Raises what the caller's
    // properties raise, ArgumentException ("info") for a path the ANSI code
    // page cannot express, ApplicationException when no entry-point set is
    // free.
    void Prepare(Yuy2ScaleType yuy2Scale, Yuy2UVType yuy2UV);

    IOutputInfo& Info() const noexcept { return _nowInfo; }
    abi::OUTPUT_INFO* Record() noexcept { return &_nowInfoValue; }

    // From now on every abort query answers 1 without asking the caller.
    void ForceAbort() noexcept { _forceAbort.store(true); }
    void MarkOutputing() noexcept { _outputing.store(true); }
    void MarkOutputed() noexcept { _outputed.store(true); }
    // The first failure raised inside a handler; null when there was none.
    std::exception_ptr Failure() const;

    // True while this thread runs one of this job's handlers.
    bool IsInHandlerOnThisThread() const noexcept;

    void* GetVideo(int frame) noexcept override;
    void* GetAudio(int start, int length, int* readed) noexcept override;
    int IsAbort() noexcept override;
    int RestTimeDisp(int now, int total) noexcept override;
    int GetFlag(int frame) noexcept override;
    int UpdatePreview() noexcept override;
    void* GetVideoEx(int frame, std::uint32_t format) noexcept override;

private:
    // The handlers proper; they may raise.
    void* GetVideoProcess(int frame);
    void* GetVideoExProcess(int frame, std::uint32_t format);
    void* GetAudioProcess(int start, int length, int* readed);
    int IsAbortProcess();
    int RestTimeDispProcess(int now, int total);
    int GetFlagProcess(int frame);
    int UpdatePreviewProcess();

    // Packs the caller's frame `frame` into _nowImage in `format`.
    void* PutFrame(int frame, FrameFormat format);
    void* ZeroFrame(FrameFormat format) noexcept;
    void* EmptyAudio(int length, int* readed) noexcept;
    void KeepFailure(std::exception_ptr failure) noexcept;
    bool Answering() const noexcept { return _outputing.load() && !_outputed.load() && !_failed.load(); }

    IOutputInfo& _nowInfo;
    abi::OUTPUT_INFO _nowInfoValue{};
    // The sizes the record told the plug-in, kept apart from the record,
    // which the plug-in can write to.
    struct ToldSizes {
        std::int32_t width = 0, height = 0, frameSize = 0, sampleSize = 0;
    } _told;
    std::string _savePath;  // what _nowInfoValue.savePath points to
    Yuy2ScaleType _nowYuy2Scale = Yuy2ScaleType::Full;
    Yuy2UVType _nowYuy2UV = Yuy2UVType::LeftOrigin;
    HandOverBuffer _nowImage;
    HandOverBuffer _nowAudio;
    // Set just before outputFunc is called, and once it has returned.
    std::atomic<bool> _outputing{false};
    std::atomic<bool> _outputed{false};
    // Set by an end from another thread (or a destruction inside the job):
    // every abort query answers 1 from then on.
    std::atomic<bool> _forceAbort{false};
    std::atomic<bool> _failed{false};
    mutable std::mutex _failureMutex;
    std::exception_ptr _failure;
    // Last member: unbound first at destruction, before the buffers go.
    std::optional<EntryPointLease> _entryPoints;
};

}  // namespace kestrom::aviutl::plugins::output
