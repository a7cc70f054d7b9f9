#include "output/entry_points.hpp"

#include <windows.h>

#include <array>
#include <atomic>
#include <string>
#include <utility>

#include "kestrom/aviutl/plugins/types.hpp"
#include "platform/sleep.hpp"

namespace kestrom::aviutl::plugins::output {
namespace {

// One slot per entry-point set: the handlers bound to it and the number of
// calls now running through it, so that the lease's end can wait for them
// before the handlers go away. Two video requests share the frame buffer
// and two audio requests the audio buffer, so a plug-in calling from
// several threads at once has those requests taken one at a time; a video
// and an audio request may still run side by side.
struct Slot {
    std::atomic<CallbackHandlers*> handlers{nullptr};
    std::atomic<int> running{0};
    SRWLOCK video = SRWLOCK_INIT;
    SRWLOCK audio = SRWLOCK_INIT;
};

std::array<Slot, kEntryPointSetCount> slots;

// Where the next claim starts looking: slots are handed out in turn, so that
// a slot an ended job gave back is the last to be reused, and callbacks a
// plug-in kept from that job (called from a thread it left running) reach
// as rarely as possible a job that has claimed the slot since.
std::atomic<std::size_t> nextClaim{0};

class Exclusive {
public:
    explicit Exclusive(SRWLOCK* lock) noexcept : _lock(lock) {
        if (_lock != nullptr) ::AcquireSRWLockExclusive(_lock);
    }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;
    ~Exclusive() {
        if (_lock != nullptr) ::ReleaseSRWLockExclusive(_lock);
    }

private:
    SRWLOCK* _lock;
};

class Running {
public:
    explicit Running(Slot& slot) noexcept : _slot(slot) { _slot.running.fetch_add(1); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running() { _slot.running.fetch_sub(1); }

private:
    Slot& _slot;
};

// Runs `call` with the handlers bound to slot I, holding `lock` (if any), or
// `unbound` when the slot has none (a plug-in calling after its job has
// ended). A call through an unbound slot answers at once, neither counted
// nor queued, so threads a plug-in left calling cannot hold up the end of a
// later job. A call that found handlers is counted before it looks them up
// again, so an unbinding either is seen by that second look or waits for
// this call.
template <std::size_t I, typename Call, typename Unbound>
auto Dispatch(SRWLOCK* lock, Call call, Unbound unbound) noexcept {
    Slot& slot = slots[I];
    if (slot.handlers.load() == nullptr) return unbound();
    Running running(slot);
    Exclusive exclusive(lock);
    CallbackHandlers* h = slot.handlers.load();
    return h != nullptr ? call(*h) : unbound();
}

// The seven entry points of slot I. An unbound slot (a plug-in calling
// after its job has ended) answers "abort" and hands out nothing.
template <std::size_t I>
struct SlotEntryPoints {
    static void* KESTROM_CDECL GetVideo(int frame) noexcept {
        return Dispatch<I>(
            &slots[I].video, [&](CallbackHandlers& h) { return h.GetVideo(frame); },
            [] { return static_cast<void*>(nullptr); });
    }
    static void* KESTROM_CDECL GetAudio(int start, int length, int* readed) noexcept {
        return Dispatch<I>(
            &slots[I].audio, [&](CallbackHandlers& h) { return h.GetAudio(start, length, readed); },
            [&] {
                if (readed != nullptr) *readed = 0;
                return static_cast<void*>(nullptr);
            });
    }
    static int KESTROM_CDECL IsAbort() noexcept {
        return Dispatch<I>(nullptr, [](CallbackHandlers& h) { return h.IsAbort(); }, [] { return 1; });
    }
    static int KESTROM_CDECL RestTimeDisp(int now, int total) noexcept {
        return Dispatch<I>(
            nullptr, [&](CallbackHandlers& h) { return h.RestTimeDisp(now, total); }, [] { return 0; });
    }
    static int KESTROM_CDECL GetFlag(int frame) noexcept {
        return Dispatch<I>(nullptr, [&](CallbackHandlers& h) { return h.GetFlag(frame); }, [] { return 0; });
    }
    static int KESTROM_CDECL UpdatePreview() noexcept {
        return Dispatch<I>(nullptr, [](CallbackHandlers& h) { return h.UpdatePreview(); }, [] { return 0; });
    }
    static void* KESTROM_CDECL GetVideoEx(int frame, std::uint32_t format) noexcept {
        return Dispatch<I>(
            &slots[I].video, [&](CallbackHandlers& h) { return h.GetVideoEx(frame, format); },
            [] { return static_cast<void*>(nullptr); });
    }
};

struct EntryPointSet {
    abi::GetVideoCallback getVideo;
    abi::GetAudioCallback getAudio;
    abi::IsAbortCallback isAbort;
    abi::RestTimeDispCallback restTimeDisp;
    abi::GetFlagCallback getFlag;
    abi::UpdatePreviewCallback updatePreview;
    abi::GetVideoExCallback getVideoEx;
};

template <std::size_t... I>
constexpr std::array<EntryPointSet, sizeof...(I)> MakeEntryPointSets(std::index_sequence<I...>) {
    return {{EntryPointSet{&SlotEntryPoints<I>::GetVideo, &SlotEntryPoints<I>::GetAudio,
                           &SlotEntryPoints<I>::IsAbort, &SlotEntryPoints<I>::RestTimeDisp,
                           &SlotEntryPoints<I>::GetFlag, &SlotEntryPoints<I>::UpdatePreview,
                           &SlotEntryPoints<I>::GetVideoEx}...}};
}

constexpr std::array<EntryPointSet, kEntryPointSetCount> entryPointSets =
    MakeEntryPointSets(std::make_index_sequence<kEntryPointSetCount>{});

}  // namespace

EntryPointLease::EntryPointLease(CallbackHandlers& handlers) : _slot(kEntryPointSetCount) {
    const std::size_t first = nextClaim.fetch_add(1) % kEntryPointSetCount;
    for (std::size_t k = 0; k < kEntryPointSetCount; ++k) {
        const std::size_t slot = (first + k) % kEntryPointSetCount;
        CallbackHandlers* expected = nullptr;
        if (slots[slot].handlers.compare_exchange_strong(expected, &handlers)) {
            _slot = slot;
            return;
        }
    }
    throw ApplicationException(L"All " + std::to_wstring(kEntryPointSetCount) +
                               L" output callback sets are in use by running jobs; a new job can start when one "
                               L"of them has ended.");
}

EntryPointLease::~EntryPointLease() {
    Slot& slot = slots[_slot];
    slot.handlers.store(nullptr);
    // A call that found the handlers before they were unbound finishes
    // before they go; later calls find none. Such a call comes from a thread
    // the plug-in left running; once the job has left the plug-in's output
    // call its handlers answer without asking the caller, so the wait is
    // short.
    for (int spins = 0; slot.running.load() != 0; ++spins) platform::SleepMilliseconds(spins < 100 ? 0 : 1);
}

void EntryPointLease::Install(abi::OUTPUT_INFO& record) const noexcept {
    const EntryPointSet& set = entryPointSets[_slot];
    record.getVideo = set.getVideo;
    record.getAudio = set.getAudio;
    record.isAbort = set.isAbort;
    record.restTimeDisp = set.restTimeDisp;
    record.getFlag = set.getFlag;
    record.updatePreview = set.updatePreview;
    record.getVideoEx = set.getVideoEx;
}

}  // namespace kestrom::aviutl::plugins::output
