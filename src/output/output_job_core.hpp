#pragma once

// What every output job has, whatever the generation of its plug-in: the
// caller's IOutputInfo, the sizes the plug-in was told, the two hand-over
// buffers, the job's YUY2 settings, its flags and its kept failure. Each
// generation's job adds its record, its entry points and the handlers that
// answer its plug-in's callbacks through the helpers here.
//
// Failures of the caller's object inside a handler never cross the
// plug-in's C frames: the handler keeps the first one and turns the job
// into an aborting one (abort query 1, progress and preview 0, flags 0,
// zero-filled frames of the format asked for, audio with readed 0); the
// job's runner raises it once the plug-in has returned.
//
// With read-ahead (EnableReadAhead) the caller is asked for frames and
// audio on a worker thread as well (read_ahead.hpp), and every call to it
// is serialised; both generations' requests go through PutFrame, PutAudio
// and FrameFlags, where the read-ahead serves them. Frames and audio are
// packed outside the caller's lock (holding only that kind of its data), so
// that the plug-in's abort and progress calls, and the other kind's
// requests, wait at most for a worker's call to the caller, never for its
// conversion.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "kestrom/aviutl/plugins/types.hpp"
#include "output/audio_packing.hpp"
#include "output/frame_packing.hpp"
#include "output/hand_over_buffer.hpp"
#include "output/read_ahead.hpp"
#include "output/serialised_output_info.hpp"

namespace kestrom::aviutl::plugins::output {

// Where the job of a host process takes its frames and audio from: the
// caller's side packs each in the format the plug-in asked for into the
// shared section, and the job hands the plug-in its address there.
class PackedSource {
public:
    // Frame `frame` in `format`, as many bytes as the plug-in may read (see
    // PackedFrameBytes); raises when the caller's side failed or could not
    // deliver it.
    virtual void* PackedFrame(int frame, FrameFormat format) = 0;
    // The audio block in `format`, its sample frames stored at `readed`
    // when not null; raises likewise.
    virtual void* PackedAudio(int start, int length, int* readed, AudioFormat format) = 0;

protected:
    ~PackedSource() = default;
};

class OutputJobCore : private ReadAheadSource {
public:
    OutputJobCore(const OutputJobCore&) = delete;
    OutputJobCore& operator=(const OutputJobCore&) = delete;
    virtual ~OutputJobCore() = default;

    // Reads the caller's description into the generation's record, claims
    // and installs the entry points and fixes the YUY2 settings. Raises what
    // the caller's properties raise, and what the generation refuses.
    virtual void Prepare(Yuy2ScaleType yuy2Scale, Yuy2UVType yuy2UV) = 0;

    IOutputInfo& Info() const noexcept { return _caller.Target(); }

    // Read-ahead for this job, after Prepare and before the output call:
    // `depth` frames and audio blocks (0: none, the default; -1: as many as
    // the plug-in asks for, 4 until it does). The caller's object is then
    // called from the worker thread too, one call at a time.
    void EnableReadAhead(std::int32_t depth);
    // Where a plug-in's read-ahead hint goes besides this job's own
    // read-ahead: a host process hands it to the job on the caller's side.
    void ForwardReadAheadHints(std::function<void(std::int32_t, std::int32_t)> forward) {
        _hintForward = std::move(forward);
    }

    // Frames and audio from `source` instead of the caller's IOutputInfo,
    // before the output call (a host process's job).
    void TakePackedFrom(PackedSource& source) noexcept { _packed = &source; }

    // From now on every abort query answers 1 without asking the caller.
    void ForceAbort() noexcept { _forceAbort.store(true); }
    void MarkOutputing() noexcept { _outputing.store(true); }
    // The output call has returned (or failed): the read-ahead's worker
    // ends here, so the caller is asked for nothing more.
    void MarkOutputed() noexcept;
    // The first failure raised inside a handler; null when there was none.
    std::exception_ptr Failure() const;

    // True while this thread runs one of this job's handlers.
    bool IsInHandlerOnThisThread() const noexcept;
    // True when the plug-in's output call has returned while the job's
    // runner still serves calls its threads left running (a job through a
    // host process); in process the runner ends the job first.
    virtual bool OutputCallReturned() const noexcept { return false; }
    // True when, besides, the job's runner only answers those calls, on a
    // way of their own, so that the next job may run meanwhile (through a
    // host process, which handed them over); in process the job has ended
    // by then.
    virtual bool OutputCallHandedOver() const noexcept { return false; }

protected:
    explicit OutputJobCore(IOutputInfo& info) noexcept : _caller(info), _nowInfo(_caller) {}

    // The caller's description, each property read once, in this order.
    struct CallerDescription {
        std::int32_t types, width, height, rateBase, rateScale, frameCount, frameSize, sampleRate, channels,
            sampleCount, sampleSize;
    };
    // Reads it, keeps the sizes the plug-in will be told and refuses (with
    // InvalidOutputDataException) a video job whose frames no buffer can
    // hold; `wide` when the plug-in may ask for 8-byte pixels.
    CallerDescription ReadCallerDescription(bool wide);
    void FixYuy2(Yuy2ScaleType scale, Yuy2UVType uv) noexcept {
        _nowYuy2Scale = scale;
        _nowYuy2UV = uv;
    }

    // Marks this thread as running one of the job's handlers.
    class HandlerScope {
    public:
        explicit HandlerScope(const OutputJobCore& job) noexcept;
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;
        ~HandlerScope();

    private:
        const OutputJobCore* _previous;
    };

    // Runs `answer` when the job answers from the caller (inside the
    // plug-in's output call, not failed), keeping what it raises; otherwise,
    // or after a failure, returns `aborting()`.
    template <typename Answer, typename Aborting>
    auto Guarded(Answer answer, Aborting aborting) noexcept {
        HandlerScope scope(*this);
        if (Answering()) {
            try {
                return answer();
            } catch (...) {
                KeepFailure(std::current_exception());
            }
        }
        return aborting();
    }
    bool ForcedAbort() const noexcept { return _forceAbort.load(); }
    // A second-generation plug-in's read-ahead hint; it sets the depth
    // when the caller left it to the plug-in.
    void HintReadAhead(std::int32_t videoFrames, std::int32_t audioBlocks) noexcept;

    // The caller's frame `frame` packed into _nowImage in `format`; raises
    // what the caller raises and InvalidOutputDataException for a frame it
    // cannot use.
    void* PutFrame(int frame, FrameFormat format);
    // The caller's audio for (start, length) packed into _nowAudio in
    // `format`, and its sample frames stored at `readed` when not null
    // (see TakeCallerAudio); raises as TakeCallerAudio does.
    void* PutAudio(int start, int length, int* readed, AudioFormat format);
    // The caller's flags for `frame`, from the read-ahead when it asked for
    // them with the frame; raises what the caller raises.
    int FrameFlags(int frame);
    // The caller to oneself for a few calls: waiting for a worker that is
    // in it, or, when not `wait`, only if none is.
    std::optional<SerialisedOutputInfo::CallerLock> CallerTurn(bool wait) const {
        if (wait) return _caller.Lock();
        return _caller.TryLock();
    }
    // Keeps the first failure of the caller's code; from then on the job
    // answers the aborting way and prepares nothing more.
    void KeepFailure(std::exception_ptr failure) noexcept;
    // For the same job: frame `frame` packed in `format` into `target` (a
    // view of the shared section) as PutFrame packs it, converted straight
    // there, or copied once from the read-ahead's prepared frame; returns
    // the bytes packed (PackedFrameBytes). Raises as PutFrame does.
    std::int32_t PackFrameInto(int frame, FrameFormat format, HandOverBuffer& target);
    // For the same job: the audio block packed into `target` as PutAudio
    // packs it, in the same ways as PackFrameInto.
    PackedAudio PackAudioInto(int start, int length, bool counted, AudioFormat format, HandOverBuffer& target);
    // A zero-filled frame of `format` at the told size.
    void* ZeroFrame(FrameFormat format) noexcept;
    // The caller's audio for (start, length), at most 2 GiB, and the sample
    // frames it holds (its size over OutputAudioSampleSize, read now: the
    // caller may change it); the count is only computed when `countSamples`.
    struct CallerAudio {
        std::span<const std::uint8_t> bytes;
        std::int32_t sampleFrames;
    };
    CallerAudio TakeCallerAudio(int start, int length, bool countSamples);
    // Zeros for `length` sample frames of `bytesPerSampleFrame` in
    // _nowAudio, for a plug-in that reads without looking at the count.
    void* EmptyAudio(int length, std::int64_t bytesPerSampleFrame) noexcept;
    std::int32_t ToldSampleSize() const noexcept { return _told.sampleSize; }

private:
    // What every handler and the read-ahead call instead of the caller's
    // object itself; declared before the reference to it.
    SerialisedOutputInfo _caller;

protected:
    IOutputInfo& _nowInfo;
    HandOverBuffer _nowImage;
    HandOverBuffer _nowAudio;

private:
    // ReadAheadSource: what the read-ahead and the direct path pack with.
    std::int32_t PackFrame(int frame, FrameFormat format, HandOverBuffer& buffer, AheadFrame* ahead) override;
    void PrepareFlags(int frame, AheadFrame* ahead);
    PackedAudio PackAudio(int start, int length, bool counted, AudioFormat format, HandOverBuffer& buffer,
                           bool ahead) override;
    bool MayPrepare() const noexcept override;

    bool Answering() const noexcept { return _outputing.load() && !_outputed.load() && !_failed.load(); }

    // The sizes the record told the plug-in, kept apart from the record,
    // which the plug-in can write to.
    struct ToldSizes {
        std::int32_t width = 0, height = 0, frameSize = 0, sampleSize = 0;
        ReadAheadBounds bounds;
    } _told;
    Yuy2ScaleType _nowYuy2Scale = Yuy2ScaleType::Full;
    Yuy2UVType _nowYuy2UV = Yuy2UVType::LeftOrigin;
    // Set just before the output call, and once it has returned.
    std::atomic<bool> _outputing{false};
    std::atomic<bool> _outputed{false};
    // Set by an end from another thread (or a destruction inside the job):
    // every abort query answers 1 from then on.
    std::atomic<bool> _forceAbort{false};
    std::atomic<bool> _failed{false};
    mutable std::mutex _failureMutex;
    std::exception_ptr _failure;
    // Set before the output call, read-only during it.
    bool _depthFromPlugin = false;
    std::function<void(std::int32_t, std::int32_t)> _hintForward;
    PackedSource* _packed = nullptr;
    // Last member: its worker ends before anything it packs with goes.
    std::unique_ptr<ReadAhead> _readAhead;
};

}  // namespace kestrom::aviutl::plugins::output
