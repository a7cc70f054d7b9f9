/*
 * Connects a plug-in's context-free callbacks to the job they belong to. A table built at compile
 * time holds one set of static functions per slot, and OutputJob::Prepare fills the record from
 * the caller's properties, claims a slot and installs that slot's set. A callback then goes
 * through Slots::Dispatch to the job's handler, which leaves the DLL's turn (Outside) before it
 * runs the caller's code under Guarded, with a fallback answer for a failure. Prepare therefore
 * has to come before the record is handed to the plug-in.
 */
#include "output/second_generation/output_job.hpp"

#include <array>
#include <stdexcept>
#include <utility>

namespace kestrom::aviutl::plugins::output::second_generation {
namespace {

using Slots = EntryPointSlots<JobHandlers, 64, 2>;
// Two video requests share the frame buffer and two audio requests the
// audio buffer; a video and an audio request may run side by side.
constexpr std::size_t kVideoLock = 0;
constexpr std::size_t kAudioLock = 1;

// The five entry points of slot I. An unbound slot (a plug-in calling after
// its job has ended) answers "abort" and hands out nothing.
template <std::size_t I>
struct SlotEntryPoints {
    static void* GetVideo(int frame, std::uint32_t format) noexcept {
        // Both lambdas must return the same type, hence the cast of nullptr to void*.
        return Slots::Dispatch<I>(
            kVideoLock, [&](JobHandlers& h) { return h.GetVideo(frame, format); },
            [] { return static_cast<void*>(nullptr); });
    }
    static void* GetAudio(int start, int length, int* readed, std::uint32_t format) noexcept {
        return Slots::Dispatch<I>(
            kAudioLock, [&](JobHandlers& h) { return h.GetAudio(start, length, readed, format); },
            [&] {
                // The count is cleared as well, so that the plug-in does not go on with a stale
                // number beside the null pointer.
                if (readed != nullptr) *readed = 0;
                return static_cast<void*>(nullptr);
            });
    }
    static PluginBool IsAbort() noexcept {
        // Takes neither lock, so an abort query does not wait for a frame or audio request in
        // progress on another thread.
        return Slots::Dispatch<I>(
            Slots::kNoLock, [](JobHandlers& h) { return static_cast<PluginBool>(h.IsAbort() ? 1 : 0); },
            [] { return PluginBool{1}; });
    }
    static void RestTimeDisp(int now, int total) noexcept {
        Slots::Dispatch<I>(Slots::kNoLock, [&](JobHandlers& h) { h.RestTimeDisp(now, total); }, [] {});
    }
    static void SetBufferSize(int videoFrames, int audioBlocks) noexcept {
        Slots::Dispatch<I>(
            Slots::kNoLock, [&](JobHandlers& h) { h.SetBufferSize(videoFrames, audioBlocks); }, [] {});
    }
};

// The types come from the record's own fields, so an entry point whose signature differs from the
// table does not compile.
struct EntryPointSet {
    decltype(OutputRecord::func_get_video) getVideo;
    decltype(OutputRecord::func_get_audio) getAudio;
    decltype(OutputRecord::func_is_abort) isAbort;
    decltype(OutputRecord::func_rest_time_disp) restTimeDisp;
    decltype(OutputRecord::func_set_buffer_size) setBufferSize;
};

template <std::size_t... I>
constexpr std::array<EntryPointSet, sizeof...(I)> MakeEntryPointSets(std::index_sequence<I...>) {
    // The pack expands in index order: element 5 holds the functions of SlotEntryPoints<5>, which
    // dispatch to slot 5. Prepare relies on this when it looks a set up by the lease's index.
    return {{EntryPointSet{&SlotEntryPoints<I>::GetVideo, &SlotEntryPoints<I>::GetAudio,
                           &SlotEntryPoints<I>::IsAbort, &SlotEntryPoints<I>::RestTimeDisp,
                           &SlotEntryPoints<I>::SetBufferSize}...}};
}

constexpr std::array<EntryPointSet, Slots::kCount> entryPointSets =
    MakeEntryPointSets(std::make_index_sequence<Slots::kCount>{});

// The frame formats a second-generation plug-in may ask for; nothing for
// any other code, which the library cannot serve.
std::optional<FrameFormat> VideoFormatFor(std::uint32_t format) noexcept {
    switch (format) {
        case abi2::kOutputVideoBgr: return FrameFormat::Bgr;
        case kFourccPa64: return FrameFormat::Pa64;
        case kFourccHf64: return FrameFormat::Hf64;
        case kFourccYuy2: return FrameFormat::Yuy2;
        case kFourccYc48: return FrameFormat::Yc48;
        default: return std::nullopt;
    }
}

}  // namespace

// The caller's properties are read before a slot is claimed, so one that raises does not use up a
// callback set.
void OutputJob::Prepare(Yuy2ScaleType yuy2Scale, Yuy2UVType yuy2UV) {
    const CallerDescription d = ReadCallerDescription(true);
    _record.flag = d.types;
    _record.w = d.width;
    _record.h = d.height;
    _record.rate = d.rateBase;
    _record.scale = d.rateScale;
    _record.n = d.frameCount;
    _record.audio_rate = d.sampleRate;
    _record.audio_ch = d.channels;
    _record.audio_n = d.sampleCount;
    // UTF-16 as the caller gave it: no code page stands in the way.
    if (std::optional<std::wstring> path = _nowInfo.OutputFilePath()) {
        _savePath = std::move(*path);
        // Points into _savePath, so the string must not change while the plug-in can read the
        // record. Without a path the field keeps its initial value.
        _record.savefile = _savePath.c_str();
    }
    // The text repeats the slot count of Slots, and the member's type in the header spells it out
    // too; all three must change together.
    _entryPoints.emplace(*this, L"All 64 output callback sets are in use by running jobs; a new job can start when "
                                L"one of them has ended.");
    const EntryPointSet& set = entryPointSets[_entryPoints->Index()];
    _record.func_get_video = set.getVideo;
    _record.func_get_audio = set.getAudio;
    _record.func_is_abort = set.isAbort;
    _record.func_rest_time_disp = set.restTimeDisp;
    _record.func_set_buffer_size = set.setBufferSize;
    FixYuy2(yuy2Scale, yuy2UV);
}

void* OutputJob::GetVideo(int frame, std::uint32_t format) noexcept {
    const std::optional<FrameFormat> frameFormat = VideoFormatFor(format);
    // Refused before the turn is given up and without asking the caller.
    if (!frameFormat) return nullptr;
    return Outside(
        [&] { return Guarded([&] { return PutFrame(frame, *frameFormat); }, [&] { return ZeroFrame(*frameFormat); }); });
}

void* OutputJob::GetAudio(int start, int length, int* readed, std::uint32_t format) noexcept {
    if (format != abi2::kOutputAudioPcm16 && format != abi2::kOutputAudioFloat) {
        if (readed != nullptr) *readed = 0;
        return nullptr;
    }
    // Only two codes get past the check above, so whatever is not float is 16-bit PCM.
    const AudioFormat audioFormat = format == abi2::kOutputAudioFloat ? AudioFormat::Float : AudioFormat::Pcm16;
    return Outside([&] {
        return Guarded([&] { return PutAudio(start, length, readed, audioFormat); },
                       [&] {
                           // A failure reports no samples yet still returns a buffer sized for the
                           // request: a told sample size of 4 gives 4 bytes per sample for PCM and
                           // 8 for float. Widening to 64 bits first keeps the doubling from
                           // overflowing.
                           if (readed != nullptr) *readed = 0;
                           // Float samples are twice as wide as the caller's 16-bit ones.
                           return EmptyAudio(length, static_cast<std::int64_t>(ToldSampleSize()) *
                                                         (format == abi2::kOutputAudioFloat ? 2 : 1));
                       });
    });
}

bool OutputJob::IsAbort() noexcept {
    // A forced abort is answered without the caller; a caller that raises counts as an abort too.
    // Backend::CallOutput also asks here while it waits for its turn, when _turns may still be
    // null and Outside runs the query directly.
    if (ForcedAbort()) return true;
    return Outside([&] { return Guarded([&] { return _nowInfo.IsOutputAborted(); }, [] { return true; }); });
}

// The plug-in learns nothing from the progress display: the caller's
// answer has nowhere to go.
void OutputJob::RestTimeDisp(int now, int total) noexcept {
    Outside([&] {
        Guarded(
            [&] {
                // The delegate is fetched anew for each report, and an empty one is skipped.
                if (const FrameProgressDelegate progress = _nowInfo.FrameProgress()) progress(now, total);
            },
            [] {});
    });
}

void OutputJob::SetBufferSize(int videoFrames, int audioBlocks) noexcept {
    // A negative depth means nothing.
    if (videoFrames >= 0) _readAheadVideo.store(videoFrames);
    if (audioBlocks >= 0) _readAheadAudio.store(audioBlocks);
    // Passes on both depths, including one just left alone: a first call with (8, -1) hints 8 and
    // the initial 4. Zero is stored like any other depth.
    HintReadAhead(_readAheadVideo.load(), _readAheadAudio.load());
}

}  // namespace kestrom::aviutl::plugins::output::second_generation
