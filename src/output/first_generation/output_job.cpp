#include "output/first_generation/output_job.hpp"

#include "output/load_messages.hpp"
#include "platform/path_text.hpp"

namespace kestrom::aviutl::plugins::output::first_generation {

void OutputJob::Prepare(Yuy2ScaleType yuy2Scale, Yuy2UVType yuy2UV) {
    const CallerDescription d = ReadCallerDescription(false);
    abi::OUTPUT_INFO& oi = _nowInfoValue;
    oi.typeFlags = d.types;
    oi.imageWidth = d.width;
    oi.imageHeight = d.height;
    oi.frameRateBase = d.rateBase;
    oi.frameRateScale = d.rateScale;
    oi.frameCount = d.frameCount;
    oi.imageFrameSize = d.frameSize;
    oi.audioSampleRate = d.sampleRate;
    oi.audioChannel = d.channels;
    oi.audioSampleCount = d.sampleCount;
    oi.audioSampleSize = d.sampleSize;
    if (const std::optional<std::wstring> path = _nowInfo.OutputFilePath()) {
        // A plug-in is never handed '?' in place of characters: an output
        // path the code page cannot hold goes as the short form of its
        // folder joined with its name, or not at all.
        std::optional<std::string> ansi = platform::AnsiPathFor(*path, true);
        if (!ansi) {
            throw ArgumentException(kOutputPathNotAnsi, L"info");
        }
        _savePath = std::move(*ansi);
        oi.savePath = _savePath.data();
    }
    _entryPoints.emplace(*this);
    _entryPoints->Install(oi);
    FixYuy2(yuy2Scale, yuy2UV);
}

// ---------------------------------------------------------------------------
// The guarded handlers: ask the caller while the job is in the plug-in's
// output call and has not failed; otherwise answer the aborting way, so that
// a plug-in calling after its output call has returned (from a thread it
// left running) reaches nothing of the caller's.

void* OutputJob::GetVideo(int frame) noexcept {
    return Guarded([&] { return PutFrame(frame, FrameFormat::Bgr); }, [&] { return ZeroFrame(FrameFormat::Bgr); });
}

void* OutputJob::GetVideoEx(int frame, std::uint32_t format) noexcept {
    // The frame is asked for whatever the format; every code but "YUY2" and
    // "YC48" asks for BGR.
    const FrameFormat frameFormat = FrameFormatFor(format);
    return Guarded([&] { return PutFrame(frame, frameFormat); }, [&] { return ZeroFrame(frameFormat); });
}

void* OutputJob::GetAudio(int start, int length, int* readed) noexcept {
    return Guarded([&] { return PutAudio(start, length, readed, AudioFormat::Pcm16); },
                   [&] {
                       if (readed != nullptr) *readed = 0;
                       // Zeros for the whole request, for a plug-in that
                       // reads without looking at the count.
                       return EmptyAudio(length, ToldSampleSize());
                   });
}

int OutputJob::IsAbort() noexcept {
    if (ForcedAbort()) return 1;
    return Guarded([&] { return _nowInfo.IsOutputAborted() ? 1 : 0; }, [] { return 1; });
}

int OutputJob::RestTimeDisp(int now, int total) noexcept {
    return Guarded(
        [&] {
            const FrameProgressDelegate progress = _nowInfo.FrameProgress();
            if (!progress) return 1;
            return progress(now, total) ? 1 : 0;
        },
        [] { return 0; });
}

int OutputJob::GetFlag(int frame) noexcept {
    return Guarded([&] { return FrameFlags(frame); }, [] { return 0; });
}

int OutputJob::UpdatePreview() noexcept {
    return Guarded(
        [&] {
            const UpdatePreviewDelegate preview = _nowInfo.UpdatePreview();
            if (!preview) return 1;
            return preview() ? 1 : 0;
        },
        [] { return 0; });
}

}  // namespace kestrom::aviutl::plugins::output::first_generation
