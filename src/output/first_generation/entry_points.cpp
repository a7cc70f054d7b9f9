/*
 * Leads callbacks that carry no context to their job by compiling a slot number into each
 * function. SlotEntryPoints is instantiated once per slot, and its functions go through
 * Slots::Dispatch with two choices: the call on the bound handlers, or a fallback for an unbound
 * slot. A job first constructs an EntryPointLease to bind its handlers; Install then copies the
 * table row with the lease's index into the record, so the plug-in's calls arrive at that same
 * slot.
 */
#include "output/first_generation/entry_points.hpp"

#include <array>
#include <string>
#include <utility>

namespace kestrom::aviutl::plugins::output::first_generation {
namespace {

using Slots = EntryPointSlots<CallbackHandlers, kEntryPointSetCount, 2>;
// Two video requests share the frame buffer and two audio requests the
// audio buffer; a video and an audio request may run side by side.
constexpr std::size_t kVideoLock = 0;
constexpr std::size_t kAudioLock = 1;

// The seven entry points of slot I. An unbound slot (a plug-in calling
// after its job has ended) answers "abort" and hands out nothing.
template <std::size_t I>
struct SlotEntryPoints {
    static void* KESTROM_CDECL GetVideo(int frame) noexcept {
        return Slots::Dispatch<I>(
            kVideoLock, [&](CallbackHandlers& h) { return h.GetVideo(frame); },
            [] { return static_cast<void*>(nullptr); });
    }
    static void* KESTROM_CDECL GetAudio(int start, int length, int* readed) noexcept {
        return Slots::Dispatch<I>(
            kAudioLock, [&](CallbackHandlers& h) { return h.GetAudio(start, length, readed); },
            [&] {
                // The count is cleared as well as the pointer, so a plug-in that looks at the
                // count alone also sees that no samples came; it may pass null for it.
                if (readed != nullptr) *readed = 0;
                return static_cast<void*>(nullptr);
            });
    }
    static int KESTROM_CDECL IsAbort() noexcept {
        // The fallback is 1 here and 0 in the other int callbacks, because for this one nonzero is
        // the answer that means abort.
        return Slots::Dispatch<I>(Slots::kNoLock, [](CallbackHandlers& h) { return h.IsAbort(); }, [] { return 1; });
    }
    static int KESTROM_CDECL RestTimeDisp(int now, int total) noexcept {
        return Slots::Dispatch<I>(
            Slots::kNoLock, [&](CallbackHandlers& h) { return h.RestTimeDisp(now, total); }, [] { return 0; });
    }
    static int KESTROM_CDECL GetFlag(int frame) noexcept {
        return Slots::Dispatch<I>(
            Slots::kNoLock, [&](CallbackHandlers& h) { return h.GetFlag(frame); }, [] { return 0; });
    }
    static int KESTROM_CDECL UpdatePreview() noexcept {
        return Slots::Dispatch<I>(
            Slots::kNoLock, [](CallbackHandlers& h) { return h.UpdatePreview(); }, [] { return 0; });
    }
    static void* KESTROM_CDECL GetVideoEx(int frame, std::uint32_t format) noexcept {
        return Slots::Dispatch<I>(
            kVideoLock, [&](CallbackHandlers& h) { return h.GetVideoEx(frame, format); },
            [] { return static_cast<void*>(nullptr); });
    }
};

// The member order must match the initializer in MakeEntryPointSets. IsAbort and UpdatePreview
// have the same signature, so exchanging those two would still compile and send each call to the
// wrong handler.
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

// Row i holds the functions of slot i, which is what lets Install index it with the lease's
// number.
constexpr std::array<EntryPointSet, kEntryPointSetCount> entryPointSets =
    MakeEntryPointSets(std::make_index_sequence<kEntryPointSetCount>{});

const std::wstring& ExhaustedMessage() {
    // Static, so the pointer the constructor takes from c_str() stays valid after this function
    // returns.
    static const std::wstring message = L"All " + std::to_wstring(kEntryPointSetCount) +
                                        L" output callback sets are in use by running jobs; a new job can start "
                                        L"when one of them has ended.";
    return message;
}

}  // namespace

// The type of _lease must stay the same instantiation as Slots; with a different set or lock count
// they would be separate classes, and Dispatch would not see the handlers bound here.
EntryPointLease::EntryPointLease(CallbackHandlers& handlers) : _lease(handlers, ExhaustedMessage().c_str()) {}

void EntryPointLease::Install(abi::OUTPUT_INFO& record) const noexcept {
    const EntryPointSet& set = entryPointSets[_lease.Index()];
    record.getVideo = set.getVideo;
    record.getAudio = set.getAudio;
    record.isAbort = set.isAbort;
    record.restTimeDisp = set.restTimeDisp;
    record.getFlag = set.getFlag;
    record.updatePreview = set.updatePreview;
    record.getVideoEx = set.getVideoEx;
}

}  // namespace kestrom::aviutl::plugins::output::first_generation
