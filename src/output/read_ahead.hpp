#pragma once

// Read-ahead of an output job: while the plug-in works on one frame, two
// worker threads of the job, one for frames and one for audio, ask the
// caller for the next frames and audio blocks the plug-in is expected to
// ask for and convert them into the format it asked for last, each into a
// buffer of its own. Their calls to the caller are serialised by the job;
// the conversion of one kind runs while the other kind's worker is in the
// caller. A request that finds its frame (or block) prepared, in its
// format, gets that buffer swapped into the job's hand-over buffer; any
// other request is packed directly on the plug-in's thread, as without
// read-ahead, and the predictions that did not come true are dropped.
//
// On two processors or fewer a third busy thread would only take a
// processor from the frame worker or the plug-in's thread: one worker
// prepares both kinds, audio first, and reads the next audio block while the
// plug-in's thread begins a frame's bands (it joins them after); its waits,
// and the plug-in's, sleep at once (short_waits.hpp).
//
// Expected next: the frames after the one asked for, up to the job's frame
// count; the audio block that starts where the last one ended, as long as
// the last one (or, when the blocks so far are those of whole frames at the
// job's frame rate, the next frame's block), up to the job's sample count.
//
// Once the plug-in has asked for a frame's flags, the worker asks the
// caller for each frame's flags with the frame, and the plug-in's request
// for them is answered from there (once), so that it does not wait for the
// caller while the worker is in it.
//
// A failure while preparing is kept with its frame and raised when the
// plug-in asks for that frame (or its flags), as if its request had raised
// it; nothing after a failed frame of its kind is prepared. A worker that
// cannot allocate (std::bad_alloc) instead drops that prediction: the
// request packs it directly, as without read-ahead, and that kind prepares
// no more than it then held ready, so that read-ahead never fails a job
// that succeeds without it.
//
// Each kind prepares at most its depth, and no more blocks than fit, at the
// size of the last one served, in kByteBudget (at least one), so that large
// frames at a large depth do not take the address space of a 32-bit
// program. Stop (the output call's end) ends the workers; destruction (the
// job's end) frees every prepared buffer.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "output/audio_packing.hpp"
#include "output/banded_conversion.hpp"
#include "output/frame_packing.hpp"
#include "output/hand_over_buffer.hpp"
#include "platform/slim_lock.hpp"

namespace kestrom::aviutl::plugins::output {

// A frame's flags as the caller answered, asked for with the frame.
struct PreparedFlags {
    bool prepared = false;
    int value = 0;
    std::exception_ptr failure;
};

// What the worker prepares a frame with besides its buffer: its flags when
// `withFlags`, and the job's conversion in bands, which the job's other
// threads join while they would wait; `meanwhile`, if any, is the worker's
// own other work, done once the bands can be taken (BandedConversion::Run).
struct AheadFrame {
    bool withFlags = false;
    PreparedFlags flags;
    BandedConversion* bands = nullptr;
    std::function<void()> meanwhile;
};

// What a pack of audio gave: its sample frames (when counted) and the
// bytes it filled.
struct PackedAudio {
    std::int32_t sampleFrames = 0;
    std::uint32_t bytes = 0;
};

// What the read-ahead asks its job to do, on the worker thread (`ahead`)
// or the plug-in's; each raises what the caller raises.
class ReadAheadSource {
public:
    // `ahead`: on the worker, for that slot; null on the plug-in's thread.
    // Returns what Frame returns for it.
    virtual std::int32_t PackFrame(int frame, FrameFormat format, HandOverBuffer& buffer, AheadFrame* ahead) = 0;
    // The sample frames of the block (when `counted`) and its bytes.
    virtual PackedAudio PackAudio(int start, int length, bool counted, AudioFormat format, HandOverBuffer& buffer,
                                  bool ahead) = 0;
    // Whether the worker may ask the caller now: the plug-in is in its
    // output call, and the job has neither failed nor been told to end.
    virtual bool MayPrepare() const noexcept = 0;

protected:
    ~ReadAheadSource() = default;
};

// What the job told the plug-in, for the predictions.
struct ReadAheadBounds {
    std::int32_t frameCount = 0;
    std::int32_t sampleCount = 0;
    std::int32_t rateBase = 0, rateScale = 0, sampleRate = 0;
};

class ReadAhead {
public:
    // Depths are clamped to 0 .. kMaxDepth; 0 prepares nothing of that kind.
    static constexpr std::int32_t kMaxDepth = 16;
    // Frames prepared ahead from which the frame worker is ahead enough
    // that the plug-in's thread leaves it alone.
    static constexpr std::size_t kComfortablyAhead = 2;
    // The bytes one kind's prepared buffers may take.
    static constexpr std::uint64_t kByteBudget = (sizeof(void*) >= 8 ? 512u : 128u) << 20;

    ReadAhead(ReadAheadSource& source, ReadAheadBounds bounds, std::int32_t videoDepth, std::int32_t audioDepth);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();

    // New depths, for the requests from now on.
    void Depth(std::int32_t videoDepth, std::int32_t audioDepth) noexcept;

    // Frame `frame` in `format` into `now`; what PackFrame returned for it
    // (the bytes packed). A prepared frame is swapped in, or, when
    // `copyPrepared` (`now` is lent memory that must stay where it is),
    // copied into it.
    std::int32_t Frame(int frame, FrameFormat format, HandOverBuffer& now, bool copyPrepared = false);
    // The audio block into `now` (a prepared one swapped in, or copied as
    // for frames); what PackAudio returned for it.
    PackedAudio Audio(int start, int length, bool counted, AudioFormat format, HandOverBuffer& now,
                      bool copyPrepared = false);
    // The flags of `frame` if they were prepared (raising what the caller
    // raised for them); nothing when the caller must be asked now.
    std::optional<int> Flags(int frame);

    // Ends the worker and waits for it; requests from then on are packed
    // directly.
    void Stop() noexcept;

private:
    enum Kind : std::size_t { kVideo = 0, kAudio = 1, kKinds = 2 };
    struct Request {
        int at = 0;      // frame, or first sample
        int length = 0;  // sample frames (audio)
        int format = 0;
        bool counted = false;
        bool operator==(const Request&) const = default;
    };
    // Abandoned: the worker could not allocate; the request packs directly.
    enum class State { Pending, Working, Ready, Failed, Abandoned };
    struct Slot {
        Request request;
        State state = State::Pending;
        bool dropped = false;  // no longer wanted; the worker frees it when done
        bool claimed = false;  // a request waits for it
        // Mirrors state == Working, for a request that waits without the
        // lock.
        std::atomic<bool> working{false};
        HandOverBuffer buffer;
        // What the pack returned; a frame's bytes stand in both fields.
        PackedAudio packed;
        std::exception_ptr failure;
        AheadFrame frame;
    };
    using Queue = std::list<Slot>;

    // Serves one request of `kind`; `pack` packs it directly into `now`.
    template <typename Pack>
    PackedAudio Serve(Kind kind, const Request& request, HandOverBuffer& now, bool copyPrepared, Pack pack);
    void Schedule(Kind kind, const Request& served);
    std::vector<Request> Predict(Kind kind, const Request& served) const;
    // The depth of `kind` within its limit and the byte budget.
    std::int32_t EffectiveDepth(Kind kind) const;
    // After a worker could not allocate: no more prepared than is ready now,
    // and no spare buffers kept.
    void Shrink(Kind kind);
    // Drops the slots of `queue` in [from, to): freed at once, or by the
    // worker when it is working on one.
    void Drop(Queue& queue, Queue::iterator from, Queue::iterator to);
    void Recycle(Kind kind, HandOverBuffer buffer);
    void Produce(Kind kind, Slot& slot);
    // Prepares `slot` on a worker, the lock released meanwhile.
    void Prepare(Kind kind, Slot& slot, std::unique_lock<platform::SlimLock>& lock) noexcept;
    // The one worker's next audio block, while its frame's bands are open.
    void PrepareAudioMeanwhile() noexcept;
    void Run(Kind kind) noexcept;
    // Prepared frames not yet asked for.
    std::size_t ReadyFrames() const;
    bool StartWorker(Kind kind) noexcept;
    Slot* NextWork(Kind kind);
    std::unique_lock<platform::SlimLock> Lock();
    template <typename Done, typename Quick>
    void Wait(std::unique_lock<platform::SlimLock>& lock, Done done, Quick quick, bool helps);
    void WakeAll();

    ReadAheadSource& _source;
    const ReadAheadBounds _bounds;
    platform::SlimLock _mutex;
    platform::SlimCondition _changed;
    std::int32_t _depth[kKinds];
    // Lowered when a worker cannot allocate; the size of the last block
    // served of each kind, for the byte budget.
    std::int32_t _depthLimit[kKinds] = {kMaxDepth, kMaxDepth};
    std::uint64_t _servedBytes[kKinds] = {0, 0};
    Queue _queues[kKinds];
    std::vector<HandOverBuffer> _spare[kKinds];
    // Whether the plug-in asks for flags; those of the frame it got last.
    bool _flagsWanted = false;
    int _servedFrame = -1;
    PreparedFlags _servedFlags;
    // Counts the slots scheduled, for a worker that waits without the lock;
    // and the threads asleep on _changed, so that nobody wakes no one.
    std::atomic<std::uint64_t> _scheduled{0};
    int _sleepers = 0;
    std::atomic<bool> _stopping{false};
    bool _workerFailed = false;
    // Whether one worker prepares both kinds (on two processors or fewer,
    // where a third busy thread would take one from the frame worker or the
    // plug-in); whether the audio worker has a processor to join
    // conversions with.
    const bool _oneWorker;
    const bool _audioHelps;
    BandedConversion _conversion;
    std::thread _workers[kKinds];
};

}  // namespace kestrom::aviutl::plugins::output
