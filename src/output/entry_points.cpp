#include "output/entry_points.hpp"

#include <array>
#include <atomic>
#include <string>
#include <utility>

#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins::output {
namespace {

std::array<std::atomic<CallbackHandlers*>, kEntryPointSetCount> boundHandlers{};

CallbackHandlers* Bound(std::size_t slot) noexcept { return boundHandlers[slot].load(std::memory_order_acquire); }

// The seven entry points of slot I. An unbound slot (a plug-in calling
// after its job has ended) answers "abort" and hands out nothing.
template <std::size_t I>
struct SlotEntryPoints {
    static void* KESTROM_CDECL GetVideo(int frame) noexcept {
        CallbackHandlers* h = Bound(I);
        return h != nullptr ? h->GetVideo(frame) : nullptr;
    }
    static void* KESTROM_CDECL GetAudio(int start, int length, int* readed) noexcept {
        CallbackHandlers* h = Bound(I);
        if (h != nullptr) return h->GetAudio(start, length, readed);
        if (readed != nullptr) *readed = 0;
        return nullptr;
    }
    static int KESTROM_CDECL IsAbort() noexcept {
        CallbackHandlers* h = Bound(I);
        return h != nullptr ? h->IsAbort() : 1;
    }
    static int KESTROM_CDECL RestTimeDisp(int now, int total) noexcept {
        CallbackHandlers* h = Bound(I);
        return h != nullptr ? h->RestTimeDisp(now, total) : 0;
    }
    static int KESTROM_CDECL GetFlag(int frame) noexcept {
        CallbackHandlers* h = Bound(I);
        return h != nullptr ? h->GetFlag(frame) : 0;
    }
    static int KESTROM_CDECL UpdatePreview() noexcept {
        CallbackHandlers* h = Bound(I);
        return h != nullptr ? h->UpdatePreview() : 0;
    }
    static void* KESTROM_CDECL GetVideoEx(int frame, std::uint32_t format) noexcept {
        CallbackHandlers* h = Bound(I);
        return h != nullptr ? h->GetVideoEx(frame, format) : nullptr;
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
    for (std::size_t slot = 0; slot < kEntryPointSetCount; ++slot) {
        CallbackHandlers* expected = nullptr;
        if (boundHandlers[slot].compare_exchange_strong(expected, &handlers, std::memory_order_acq_rel)) {
            _slot = slot;
            return;
        }
    }
    throw ApplicationException(L"All " + std::to_wstring(kEntryPointSetCount) +
                               L" output callback sets are in use by running jobs; a new job can start when one "
                               L"of them has ended.");
}

EntryPointLease::~EntryPointLease() { boundHandlers[_slot].store(nullptr, std::memory_order_release); }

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
