#include "output/output_job.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/path_text.hpp"

namespace kestrom::aviutl::plugins::output {
namespace {

// The job whose handler this thread is running, so that a disposal from
// inside a handler on a plug-in's own thread is refused like one on the
// job's thread instead of waiting for itself.
thread_local const OutputJob* handlerJobOfThisThread = nullptr;

class HandlerScope {
public:
    explicit HandlerScope(const OutputJob& job) noexcept : _previous(handlerJobOfThisThread) {
        handlerJobOfThisThread = &job;
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
    ~HandlerScope() { handlerJobOfThisThread = _previous; }

private:
    const OutputJob* _previous;
};

}  // namespace

OutputJob::OutputJob(IOutputInfo& info) noexcept : _nowInfo(info) {}

void OutputJob::Prepare(Yuy2ScaleType yuy2Scale, Yuy2UVType yuy2UV) {
    abi::OUTPUT_INFO& oi = _nowInfoValue;
    oi.typeFlags = static_cast<std::int32_t>(_nowInfo.OutputTypes());
    oi.imageWidth = _nowInfo.OutputImageWidth();
    oi.imageHeight = _nowInfo.OutputImageHeight();
    oi.frameRateBase = _nowInfo.OutputImageFrameRateBase();
    oi.frameRateScale = _nowInfo.OutputImageFrameRateScale();
    oi.frameCount = _nowInfo.OutputImageFrameCount();
    oi.imageFrameSize = _nowInfo.OutputImageFrameSize();
    oi.audioSampleRate = _nowInfo.OutputAudioSampleRate();
    oi.audioChannel = _nowInfo.OutputAudioChannel();
    oi.audioSampleCount = _nowInfo.OutputAudioSampleCount();
    oi.audioSampleSize = _nowInfo.OutputAudioSampleSize();
    _told = {oi.imageWidth, oi.imageHeight, oi.imageFrameSize, oi.audioSampleSize};
    // A plug-in sizes its work by the record: a frame no buffer can hold
    // would have it read gigabytes from whatever the library could give.
    if ((oi.typeFlags & abi::kOutputTypeVideo) != 0 && !FrameFitsHandOver(oi.imageWidth, oi.imageHeight)) {
        throw InvalidOutputDataException(L"A " + std::to_wstring(oi.imageWidth) + L" x " +
                                         std::to_wstring(oi.imageHeight) + L" frame is too large to hand over.");
    }
    if (const std::optional<std::wstring> path = _nowInfo.OutputFilePath()) {
        // A plug-in is never handed '?' in place of characters: an output
        // path the code page cannot hold goes as the short form of its
        // folder joined with its name, or not at all.
        std::optional<std::string> ansi = platform::AnsiPathFor(*path, true);
        if (!ansi) {
            throw ArgumentException(L"The output file path cannot be expressed in the system's ANSI code page.",
                                    L"info");
        }
        _savePath = std::move(*ansi);
        oi.savePath = _savePath.data();
    }
    _entryPoints.emplace(*this);
    _entryPoints->Install(oi);
    _nowYuy2Scale = yuy2Scale;
    _nowYuy2UV = yuy2UV;
}

std::exception_ptr OutputJob::Failure() const {
    std::lock_guard lock(_failureMutex);
    return _failure;
}

bool OutputJob::IsInHandlerOnThisThread() const noexcept { return handlerJobOfThisThread == this; }

void OutputJob::KeepFailure(std::exception_ptr failure) noexcept {
    {
        std::lock_guard lock(_failureMutex);
        if (_failure == nullptr) _failure = std::move(failure);
    }
    _failed.store(true);
}

// ---------------------------------------------------------------------------
// The guarded handlers: ask the caller while the job is in the plug-in's
// output call and has not failed; otherwise answer the aborting way, so that
// a plug-in calling after its output call has returned (from a thread it
// left running) reaches nothing of the caller's.

void* OutputJob::GetVideo(int frame) noexcept {
    HandlerScope scope(*this);
    if (Answering()) {
        try {
            return GetVideoProcess(frame);
        } catch (...) {
            KeepFailure(std::current_exception());
        }
    }
    return ZeroFrame(FrameFormat::Bgr);
}

void* OutputJob::GetVideoEx(int frame, std::uint32_t format) noexcept {
    HandlerScope scope(*this);
    if (Answering()) {
        try {
            return GetVideoExProcess(frame, format);
        } catch (...) {
            KeepFailure(std::current_exception());
        }
    }
    return ZeroFrame(FrameFormatFor(format));
}

void* OutputJob::GetAudio(int start, int length, int* readed) noexcept {
    HandlerScope scope(*this);
    if (Answering()) {
        try {
            return GetAudioProcess(start, length, readed);
        } catch (...) {
            KeepFailure(std::current_exception());
        }
    }
    return EmptyAudio(length, readed);
}

int OutputJob::IsAbort() noexcept {
    HandlerScope scope(*this);
    if (_forceAbort.load()) return 1;
    if (Answering()) {
        try {
            return IsAbortProcess();
        } catch (...) {
            KeepFailure(std::current_exception());
        }
    }
    return 1;
}

int OutputJob::RestTimeDisp(int now, int total) noexcept {
    HandlerScope scope(*this);
    if (Answering()) {
        try {
            return RestTimeDispProcess(now, total);
        } catch (...) {
            KeepFailure(std::current_exception());
        }
    }
    return 0;
}

int OutputJob::GetFlag(int frame) noexcept {
    HandlerScope scope(*this);
    if (Answering()) {
        try {
            return GetFlagProcess(frame);
        } catch (...) {
            KeepFailure(std::current_exception());
        }
    }
    return 0;
}

int OutputJob::UpdatePreview() noexcept {
    HandlerScope scope(*this);
    if (Answering()) {
        try {
            return UpdatePreviewProcess();
        } catch (...) {
            KeepFailure(std::current_exception());
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The handlers proper.

void* OutputJob::GetVideoProcess(int frame) { return PutFrame(frame, FrameFormat::Bgr); }

void* OutputJob::GetVideoExProcess(int frame, std::uint32_t format) { return PutFrame(frame, FrameFormatFor(format)); }

void* OutputJob::PutFrame(int frame, FrameFormat format) {
    // The frame is asked for before anything else, whatever the format; the
    // size is read afresh at every request.
    const std::span<const std::uint8_t> bytes = _nowInfo.GetOutputImage(frame);
    const std::int32_t width = _nowInfo.OutputImageWidth();
    const std::int32_t height = _nowInfo.OutputImageHeight();
    // The plug-in was told the frame's size once, in the record, and reads
    // every frame as one of that size: a frame of another size would be read
    // past its end or as garbage.
    if (width != _told.width || height != _told.height) {
        throw InvalidOutputDataException(
            L"The frame size changed during the job from " + std::to_wstring(_told.width) + L" x " +
            std::to_wstring(_told.height) + L" to " + std::to_wstring(width) + L" x " +
            std::to_wstring(height) + L" at frame " + std::to_wstring(frame) + L"; the plug-in reads every frame " +
            L"at the size it was told when the job started.");
    }
    const CallerFrame src = TakeCallerFrame(bytes, width, height, frame);
    switch (format) {
        case FrameFormat::Bgr: {
            const std::int32_t frameSize = _nowInfo.OutputImageFrameSize();
            if (frameSize != _told.frameSize) {
                throw InvalidOutputDataException(L"OutputImageFrameSize changed during the job from " +
                                                 std::to_wstring(_told.frameSize) + L" to " +
                                                 std::to_wstring(frameSize) + L" at frame " + std::to_wstring(frame) +
                                                 L".");
            }
            PutBgrData(src, frameSize, _nowImage);
            break;
        }
        case FrameFormat::Yuy2: PutYuy2Data(src, _nowYuy2Scale, _nowYuy2UV, _nowImage); break;
        case FrameFormat::Yc48: PutPixelYcData(src, _nowImage); break;
    }
    return _nowImage.Data();
}

void* OutputJob::GetAudioProcess(int start, int length, int* readed) {
    const std::span<const std::uint8_t> bytes = _nowInfo.GetOutputAudio(start, length);
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        throw InvalidOutputDataException(L"GetOutputAudio returned more than 2 GiB for one request.");
    }
    const auto size = static_cast<std::uint32_t>(bytes.size());
    _nowAudio.Reserve(size);
    if (size > 0) std::memcpy(_nowAudio.Data(), bytes.data(), size);
    if (readed != nullptr) {
        // Read now, not at the job's start: the caller may change it.
        const std::int32_t sampleSize = _nowInfo.OutputAudioSampleSize();
        if (sampleSize <= 0) {
            throw InvalidOutputDataException(L"OutputAudioSampleSize is " + std::to_wstring(sampleSize) +
                                             L"; the samples in an audio buffer cannot be counted.");
        }
        *readed = static_cast<int>(size / static_cast<std::uint32_t>(sampleSize));
    }
    return _nowAudio.Data();
}

int OutputJob::IsAbortProcess() { return _nowInfo.IsOutputAborted() ? 1 : 0; }

int OutputJob::RestTimeDispProcess(int now, int total) {
    const FrameProgressDelegate progress = _nowInfo.FrameProgress();
    if (!progress) return 1;
    return progress(now, total) ? 1 : 0;
}

int OutputJob::GetFlagProcess(int frame) { return static_cast<int>(_nowInfo.GetVideoFrameFlags(frame)); }

int OutputJob::UpdatePreviewProcess() {
    const UpdatePreviewDelegate preview = _nowInfo.UpdatePreview();
    if (!preview) return 1;
    return preview() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Answers of a failed job. They use the sizes recorded at the job's start:
// asking the caller again could fail again.

void* OutputJob::ZeroFrame(FrameFormat format) noexcept {
    PutZeroFrame(format, _told.width, _told.height, _told.frameSize, _nowImage);
    return _nowImage.Data();
}

void* OutputJob::EmptyAudio(int length, int* readed) noexcept {
    if (readed != nullptr) *readed = 0;
    // Zeros for the whole request, for a plug-in that reads without looking
    // at the count.
    const std::int64_t bytes =
        static_cast<std::int64_t>(std::max(length, 0)) * std::max(_told.sampleSize, 0);
    try {
        _nowAudio.Reserve(bytes <= INT_MAX ? static_cast<std::uint32_t>(bytes) : 0);
        if (bytes > 0 && bytes <= INT_MAX) std::memset(_nowAudio.Data(), 0, static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        try {
            _nowAudio.Reserve(0);
        } catch (const std::bad_alloc&) {
        }
    }
    return _nowAudio.Data();
}

}  // namespace kestrom::aviutl::plugins::output
