#include "output/read_ahead.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "output/short_waits.hpp"
#include "platform/processor_affinity.hpp"

namespace kestrom::aviutl::plugins::output {
namespace {

std::int32_t ClampDepth(std::int32_t depth) noexcept { return std::clamp(depth, 0, ReadAhead::kMaxDepth); }

// The sample at which frame n ends at the job's rates: floor(n x sampleRate
// x rateScale / rateBase), as the plug-ins that write a frame's audio after
// the frame count it (and as the editor paces them).
std::int64_t FrameEnd(std::int64_t n, std::int64_t step, std::int64_t rate) noexcept { return n * step / rate; }

}  // namespace

ReadAhead::ReadAhead(ReadAheadSource& source, ReadAheadBounds bounds, std::int32_t videoDepth,
                     std::int32_t audioDepth)
    : _source(source),
      _bounds(bounds),
      _depth{ClampDepth(videoDepth), ClampDepth(audioDepth)},
      _oneWorker(platform::UsableProcessorCount() <= 2),
      _audioHelps(platform::UsableProcessorCount() > 2) {
    // Helpers that sleep are woken to take bands.
    _conversion.OnBands([this] {
        const auto lock = Lock();
        WakeAll();
    });
}

ReadAhead::~ReadAhead() { Stop(); }

std::unique_lock<platform::SlimLock> ReadAhead::Lock() {
    std::unique_lock lock(_mutex, std::try_to_lock);
    if (!lock.owns_lock() && !(WatchingPays() && WatchFor([&] { return lock.try_lock(); }))) lock.lock();
    return lock;
}

// `quick` is read without the lock and says when `done` may have become
// true; `done` is read under it. A thread that `helps` takes bands of the
// conversion running while it waits, once for each run.
template <typename Done, typename Quick>
void ReadAhead::Wait(std::unique_lock<platform::SlimLock>& lock, Done done, Quick quick, bool helps) {
    if (done()) return;
    if (WatchingPays()) {
        lock.unlock();
        WatchFor([&] {
            if (helps) _conversion.Help();
            return quick();
        });
        lock = Lock();
    }
    std::uint64_t helped = 0;
    ++_sleepers;
    while (!done()) {
        const std::uint64_t open = helps ? _conversion.OpenRun() : 0;
        if (open != 0 && open != helped) {
            helped = open;
            lock.unlock();
            _conversion.Help();
            lock = Lock();
            continue;
        }
        _changed.wait(lock);
    }
    --_sleepers;
}

void ReadAhead::WakeAll() {
    if (_sleepers > 0) _changed.notify_all();
}

void ReadAhead::Depth(std::int32_t videoDepth, std::int32_t audioDepth) noexcept {
    const auto lock = Lock();
    _depth[kVideo] = ClampDepth(videoDepth);
    _depth[kAudio] = ClampDepth(audioDepth);
}

namespace {

PackedAudio AsPacked(std::int32_t frameBytes) noexcept {
    return PackedAudio{frameBytes, static_cast<std::uint32_t>(std::max(frameBytes, 0))};
}

}  // namespace

std::int32_t ReadAhead::Frame(int frame, FrameFormat format, HandOverBuffer& now, bool copyPrepared) {
    return Serve(kVideo, Request{frame, 0, static_cast<int>(format), false}, now, copyPrepared,
                 [&] { return AsPacked(_source.PackFrame(frame, format, now, nullptr)); })
        .sampleFrames;
}

std::optional<int> ReadAhead::Flags(int frame) {
    const auto lock = Lock();
    _flagsWanted = true;
    PreparedFlags* found = _servedFrame == frame && _servedFlags.prepared ? &_servedFlags : nullptr;
    for (Slot& slot : _queues[kVideo]) {
        if (found == nullptr && !slot.dropped && slot.state == State::Ready && slot.request.at == frame &&
            slot.frame.flags.prepared) {
            found = &slot.frame.flags;
        }
    }
    if (found == nullptr) return std::nullopt;
    const PreparedFlags flags = std::exchange(*found, PreparedFlags{});
    if (flags.failure != nullptr) std::rethrow_exception(flags.failure);
    return flags.value;
}

PackedAudio ReadAhead::Audio(int start, int length, bool counted, AudioFormat format, HandOverBuffer& now,
                             bool copyPrepared) {
    return Serve(kAudio, Request{start, length, static_cast<int>(format), counted}, now, copyPrepared,
                 [&] { return _source.PackAudio(start, length, counted, format, now, false); });
}

template <typename Pack>
PackedAudio ReadAhead::Serve(Kind kind, const Request& request, HandOverBuffer& now, bool copyPrepared, Pack pack) {
    std::unique_lock lock = Lock();
    Queue& queue = _queues[kind];
    const auto found = std::find_if(queue.begin(), queue.end(),
                                    [&](const Slot& slot) { return !slot.dropped && slot.request == request; });
    // A prediction the worker has not begun is no faster than packing it
    // here, and waiting for it could wait behind a frame nobody wants.
    bool abandoned = false;
    if (found != queue.end() && found->state != State::Pending) {
        Drop(queue, queue.begin(), found);  // frames the plug-in skipped
        found->claimed = true;
        // Claimed, so nobody but this request erases it. While it is
        // watched for, the conversion running is joined rather than waited
        // for.
        Wait(lock, [&] { return found->state != State::Working; }, [&] { return !found->working.load(); }, true);
        if (found->state == State::Abandoned) {
            // The worker could not allocate: packed here, as without read-ahead.
            queue.erase(found);
            abandoned = true;
        }
    }
    // `found` is erased when abandoned: tested first.
    if (!abandoned && found != queue.end() && found->state != State::Pending) {
        std::exception_ptr failure = found->failure;
        const PackedAudio packed = found->packed;
        if (failure == nullptr && copyPrepared) {
            // Claimed and done: the slot is this request's alone, and the
            // copy need not hold the others up.
            lock.unlock();
            try {
                const std::uint32_t bytes = packed.bytes;
                now.Reserve(bytes);
                if (bytes > 0) std::memcpy(now.Data(), found->buffer.Data(), bytes);
            } catch (...) {
                failure = std::current_exception();
            }
            lock = Lock();
        } else if (failure == nullptr) {
            std::swap(now, found->buffer);
        }
        if (kind == kVideo) {
            _servedFrame = request.at;
            _servedFlags = std::exchange(found->frame.flags, PreparedFlags{});
        }
        HandOverBuffer old = std::move(found->buffer);
        queue.erase(found);
        Recycle(kind, std::move(old));
        if (failure != nullptr) {
            // Raised as the plug-in's own request would have raised it; the
            // job now answers the aborting way and nothing more is prepared.
            Drop(queue, queue.begin(), queue.end());
            std::rethrow_exception(failure);
        }
        _servedBytes[kind] = packed.bytes;
        Schedule(kind, request);
        // A worker barely ahead holds the job back: the conversion it runs
        // is joined before the plug-in goes on. One comfortably ahead is
        // left to it.
        if (kind == kVideo && ReadyFrames() < kComfortablyAhead) {
            lock.unlock();
            _conversion.Help();
        }
        return packed;
    }
    Drop(queue, queue.begin(), queue.end());
    lock.unlock();
    // Packed before anything new is scheduled, so that the worker does not
    // take the caller first for a frame after this one.
    const PackedAudio packed = pack();
    lock = Lock();
    _servedBytes[kind] = packed.bytes;
    Schedule(kind, request);
    return packed;
}

std::size_t ReadAhead::ReadyFrames() const {
    return static_cast<std::size_t>(std::count_if(_queues[kVideo].begin(), _queues[kVideo].end(), [](const Slot& slot) {
        return !slot.dropped && slot.state == State::Ready;
    }));
}

void ReadAhead::Schedule(Kind kind, const Request& served) {
    Queue& queue = _queues[kind];
    std::vector<Request> wanted;
    if (!_stopping && !_workerFailed) wanted = Predict(kind, served);
    // Keep the predictions still wanted, in order, and drop the rest.
    std::size_t kept = 0;
    auto at = queue.begin();
    for (; at != queue.end(); ++at) {
        if (at->dropped) continue;
        if (kept < wanted.size() && at->request == wanted[kept]) {
            ++kept;
        } else {
            break;
        }
    }
    Drop(queue, at, queue.end());
    if (kept == wanted.size()) return;
    const Kind worker = _oneWorker ? kVideo : kind;
    if (!_workers[worker].joinable() && !StartWorker(worker)) return;
    for (; kept < wanted.size(); ++kept) queue.emplace_back().request = wanted[kept];
    ++_scheduled;
    WakeAll();
}

std::int32_t ReadAhead::EffectiveDepth(Kind kind) const {
    std::int32_t depth = std::min(_depth[kind], _depthLimit[kind]);
    if (_servedBytes[kind] > 0) {
        const std::uint64_t fit = std::max<std::uint64_t>(kByteBudget / _servedBytes[kind], 1);
        if (fit < static_cast<std::uint64_t>(depth)) depth = static_cast<std::int32_t>(fit);
    }
    return depth;
}

void ReadAhead::Shrink(Kind kind) {
    const auto ready = std::count_if(_queues[kind].begin(), _queues[kind].end(), [](const Slot& slot) {
        return !slot.dropped && slot.state == State::Ready;
    });
    _depthLimit[kind] = std::min(_depthLimit[kind], static_cast<std::int32_t>(ready));
    _spare[kind].clear();
}

std::vector<ReadAhead::Request> ReadAhead::Predict(Kind kind, const Request& served) const {
    std::vector<Request> wanted;
    const std::int32_t depth = EffectiveDepth(kind);
    if (kind == kVideo) {
        for (std::int64_t frame = std::int64_t{served.at} + 1;
             frame < _bounds.frameCount && static_cast<std::int32_t>(wanted.size()) < depth; ++frame) {
            wanted.push_back(Request{static_cast<int>(frame), 0, served.format, false});
        }
        return wanted;
    }
    if (served.length <= 0 || served.at < 0) return wanted;
    std::int64_t start = std::int64_t{served.at} + served.length;
    // Blocks of whole frames: the next block is the next frame's, whose
    // length differs from this one's when the rates do not divide.
    const std::int64_t step = std::int64_t{_bounds.sampleRate} * _bounds.rateScale;
    const std::int64_t rate = _bounds.rateBase;
    std::int64_t frameOfEnd = -1;
    if (_bounds.sampleRate > 0 && _bounds.rateScale > 0 && rate > 0 &&
        step <= std::numeric_limits<std::int32_t>::max()) {
        const std::int64_t guess = start * rate / step;
        for (std::int64_t n = std::max<std::int64_t>(guess, 1); n <= guess + 1; ++n) {
            if (FrameEnd(n, step, rate) == start && FrameEnd(n - 1, step, rate) == served.at) frameOfEnd = n;
        }
    }
    for (std::int32_t i = 0; i < depth && start < _bounds.sampleCount; ++i) {
        std::int64_t length = served.length;
        if (frameOfEnd >= 0) length = FrameEnd(frameOfEnd + i + 1, step, rate) - FrameEnd(frameOfEnd + i, step, rate);
        if (length <= 0 || start + length > std::numeric_limits<std::int32_t>::max()) break;
        wanted.push_back(Request{static_cast<int>(start), static_cast<int>(length), served.format, served.counted});
        start += length;
    }
    return wanted;
}

void ReadAhead::Drop(Queue& queue, Queue::iterator from, Queue::iterator to) {
    const Kind kind = &queue == &_queues[kVideo] ? kVideo : kAudio;
    while (from != to) {
        if (from->state == State::Working || from->claimed) {
            from->dropped = true;
            ++from;
        } else {
            Recycle(kind, std::move(from->buffer));
            from = queue.erase(from);
        }
    }
}

void ReadAhead::Recycle(Kind kind, HandOverBuffer buffer) {
    // Enough for a full queue; the rest is freed. A lent block is never
    // the read-ahead's to write into.
    if (buffer.Owned() && !_stopping && _spare[kind].size() <= static_cast<std::size_t>(EffectiveDepth(kind))) {
        _spare[kind].push_back(std::move(buffer));
    }
}

bool ReadAhead::StartWorker(Kind kind) noexcept {
    try {
        _workers[kind] = std::thread([this, kind] { Run(kind); });
        return true;
    } catch (...) {
        // No thread to be had: every request is packed directly.
        _workerFailed = true;
        return false;
    }
}

ReadAhead::Slot* ReadAhead::NextWork(Kind kind) {
    // A kind stops at a failed slot.
    for (Slot& slot : _queues[kind]) {
        if (slot.dropped) continue;
        if (slot.state == State::Failed || slot.state == State::Abandoned) break;
        if (slot.state == State::Pending) return &slot;
    }
    return nullptr;
}

void ReadAhead::Produce(Kind kind, Slot& slot) {
    if (kind == kVideo) {
        slot.frame.bands = &_conversion;
        if (_oneWorker) slot.frame.meanwhile = [this] { PrepareAudioMeanwhile(); };
        slot.packed = AsPacked(
            _source.PackFrame(slot.request.at, static_cast<FrameFormat>(slot.request.format), slot.buffer, &slot.frame));
    } else {
        slot.packed = _source.PackAudio(slot.request.at, slot.request.length, slot.request.counted,
                                        static_cast<AudioFormat>(slot.request.format), slot.buffer, true);
    }
}

void ReadAhead::Run(Kind kind) noexcept {
    // One worker for both kinds prepares audio first: a block is short, and
    // the plug-in asks for it before the next frame.
    Kind work = kind;
    const auto next = [&]() -> Slot* {
        if (_oneWorker) {
            if (Slot* slot = NextWork(kAudio)) {
                work = kAudio;
                return slot;
            }
            work = kVideo;
        }
        return NextWork(work);
    };
    std::unique_lock lock = Lock();
    for (;;) {
        Slot* slot = nullptr;
        const std::uint64_t seen = _scheduled.load();
        // The audio worker, with nothing to do, joins the frame worker's
        // conversion where a processor is left for it.
        Wait(
            lock, [&] { return _stopping || ((slot = next()) != nullptr && _source.MayPrepare()); },
            [&] { return _stopping.load() || _scheduled.load() != seen; }, kind == kAudio && _audioHelps);
        if (_stopping) return;
        Prepare(work, *slot, lock);
    }
}

void ReadAhead::Prepare(Kind kind, Slot& slot, std::unique_lock<platform::SlimLock>& lock) noexcept {
    slot.state = State::Working;
    slot.working.store(true);
    if (!_spare[kind].empty()) {
        slot.buffer = std::move(_spare[kind].back());
        _spare[kind].pop_back();
    }
    slot.frame.withFlags = _flagsWanted;
    lock.unlock();
    std::exception_ptr failure;
    bool abandoned = false;
    try {
        Produce(kind, slot);
    } catch (const std::bad_alloc&) {
        // The library's own memory, not the caller's failure: the request
        // packs it directly. The buffer is freed to leave that room.
        abandoned = true;
        slot.buffer = HandOverBuffer{};
    } catch (...) {
        failure = std::current_exception();
    }
    lock = Lock();
    slot.failure = failure;
    slot.state = abandoned ? State::Abandoned : failure != nullptr ? State::Failed : State::Ready;
    if (abandoned) Shrink(kind);
    slot.working.store(false);
    if (slot.dropped && !slot.claimed) {
        Queue& queue = _queues[kind];
        const auto at = std::find_if(queue.begin(), queue.end(), [&](const Slot& s) { return &s == &slot; });
        Recycle(kind, std::move(at->buffer));
        queue.erase(at);
    }
    WakeAll();
}

void ReadAhead::PrepareAudioMeanwhile() noexcept {
    // The caller's audio is read while the plug-in's thread begins the
    // frame's bands: on two processors the frame waits for no audio then.
    std::unique_lock lock = Lock();
    Slot* slot = NextWork(kAudio);
    if (!_stopping && slot != nullptr && _source.MayPrepare()) Prepare(kAudio, *slot, lock);
}

void ReadAhead::Stop() noexcept {
    {
        const auto lock = Lock();
        _stopping = true;
    }
    _changed.notify_all();
    for (std::thread& worker : _workers) {
        if (!worker.joinable()) continue;
        try {
            worker.join();
        } catch (...) {
            // join raises only for a thread that is not joinable or is this one.
        }
    }
    const auto lock = Lock();
    for (Queue& queue : _queues) {
        for (auto at = queue.begin(); at != queue.end();) {
            at = at->claimed ? std::next(at) : queue.erase(at);
        }
    }
    for (auto& spare : _spare) spare.clear();
    _servedFrame = -1;
    _servedFlags = PreparedFlags{};
}

}  // namespace kestrom::aviutl::plugins::output
