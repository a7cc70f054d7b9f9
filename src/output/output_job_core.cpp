#include "output/output_job_core.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "kestrom/aviutl/plugins/output_plugin.hpp"

namespace kestrom::aviutl::plugins::output {
namespace {

// The job whose handler this thread is running, so that a disposal from
// inside a handler on a plug-in's own thread is refused like one on the
// job's thread instead of waiting for itself.
thread_local const OutputJobCore* handlerJobOfThisThread = nullptr;

}  // namespace

OutputJobCore::HandlerScope::HandlerScope(const OutputJobCore& job) noexcept : _previous(handlerJobOfThisThread) {
    handlerJobOfThisThread = &job;
}

OutputJobCore::HandlerScope::~HandlerScope() { handlerJobOfThisThread = _previous; }

bool OutputJobCore::IsInHandlerOnThisThread() const noexcept { return handlerJobOfThisThread == this; }

std::exception_ptr OutputJobCore::Failure() const {
    std::lock_guard lock(_failureMutex);
    return _failure;
}

void OutputJobCore::KeepFailure(std::exception_ptr failure) noexcept {
    {
        std::lock_guard lock(_failureMutex);
        if (_failure == nullptr) _failure = std::move(failure);
    }
    _failed.store(true);
}

OutputJobCore::CallerDescription OutputJobCore::ReadCallerDescription(bool wide) {
    CallerDescription d{};
    d.types = static_cast<std::int32_t>(_nowInfo.OutputTypes());
    d.width = _nowInfo.OutputImageWidth();
    d.height = _nowInfo.OutputImageHeight();
    d.rateBase = _nowInfo.OutputImageFrameRateBase();
    d.rateScale = _nowInfo.OutputImageFrameRateScale();
    d.frameCount = _nowInfo.OutputImageFrameCount();
    d.frameSize = _nowInfo.OutputImageFrameSize();
    d.sampleRate = _nowInfo.OutputAudioSampleRate();
    d.channels = _nowInfo.OutputAudioChannel();
    d.sampleCount = _nowInfo.OutputAudioSampleCount();
    d.sampleSize = _nowInfo.OutputAudioSampleSize();
    _told = {d.width, d.height, d.frameSize, d.sampleSize,
             ReadAheadBounds{d.frameCount, d.sampleCount, d.rateBase, d.rateScale, d.sampleRate}};
    // A plug-in sizes its work by the record: a frame no buffer can hold
    // would have it read gigabytes from whatever the library could give.
    if ((d.types & static_cast<std::int32_t>(OutputFlags::Video)) != 0 && !FrameFitsHandOver(d.width, d.height, wide)) {
        throw InvalidOutputDataException(L"A " + std::to_wstring(d.width) + L" x " + std::to_wstring(d.height) +
                                         L" frame is too large to hand over.");
    }
    return d;
}

static_assert(ReadAhead::kMaxDepth == OutputPlugin::kReadAheadMaxDepth);

void OutputJobCore::EnableReadAhead(std::int32_t depth) {
    if (depth == 0 || depth < OutputPlugin::kReadAheadAsPluginAsks) return;
    _depthFromPlugin = depth == OutputPlugin::kReadAheadAsPluginAsks;
    // Until a plug-in gives its hint: the depth its protocol starts with.
    constexpr std::int32_t kPluginDefault = 4;
    const std::int32_t frames = depth < 0 ? kPluginDefault : depth;
    _caller.Serialise();
    ReadAheadSource& source = *this;
    _readAhead = std::make_unique<ReadAhead>(source, _told.bounds, frames, frames);
}

void OutputJobCore::HintReadAhead(std::int32_t videoFrames, std::int32_t audioBlocks) noexcept {
    if (_readAhead != nullptr && _depthFromPlugin) _readAhead->Depth(videoFrames, audioBlocks);
    if (_hintForward) {
        try {
            _hintForward(videoFrames, audioBlocks);
        } catch (...) {
            // A hint that does not arrive changes no frame the plug-in gets.
        }
    }
}

void OutputJobCore::MarkOutputed() noexcept {
    _outputed.store(true);
    if (_readAhead != nullptr) _readAhead->Stop();
}

bool OutputJobCore::MayPrepare() const noexcept {
    return _outputing.load() && !_outputed.load() && !_failed.load() && !_forceAbort.load();
}

void* OutputJobCore::PutFrame(int frame, FrameFormat format) {
    if (_packed != nullptr) return _packed->PackedFrame(frame, format);
    if (_readAhead != nullptr) {
        _readAhead->Frame(frame, format, _nowImage);
    } else {
        PackFrame(frame, format, _nowImage, nullptr);
    }
    return _nowImage.Data();
}

void* OutputJobCore::PutAudio(int start, int length, int* readed, AudioFormat format) {
    if (_packed != nullptr) return _packed->PackedAudio(start, length, readed, format);
    const bool counted = readed != nullptr;
    const PackedAudio packed = _readAhead != nullptr ? _readAhead->Audio(start, length, counted, format, _nowAudio)
                                                     : PackAudio(start, length, counted, format, _nowAudio, false);
    if (readed != nullptr) *readed = packed.sampleFrames;
    return _nowAudio.Data();
}

PackedAudio OutputJobCore::PackAudio(int start, int length, bool counted, AudioFormat format,
                                      HandOverBuffer& buffer, bool ahead) {
    // On the worker thread too: caller code there that disposes of the
    // object is refused like code in a handler. The caller's buffer is read
    // before anyone may ask it for other audio, but its other calls need not
    // wait for the packing.
    HandlerScope scope(*this);
    const auto data = _caller.HoldAudio(ahead);
    CallerAudio audio{};
    {
        const auto lock =
            ahead ? _caller.LockBehindOthers(SerialisedOutputInfo::Worker::ShortWorker) : _caller.Lock();
        audio = TakeCallerAudio(start, length, counted);
    }
    return PackedAudio{audio.sampleFrames, PutAudioData(audio.bytes, format, buffer)};
}

void OutputJobCore::PrepareFlags(int frame, AheadFrame* ahead) {
    // The frame's flags with it, in the same turn, for a plug-in that asks
    // for them: its request is then answered without waiting for the
    // caller. A failure is kept for that request.
    if (ahead == nullptr || !ahead->withFlags) return;
    try {
        ahead->flags.value = static_cast<int>(_nowInfo.GetVideoFrameFlags(frame));
    } catch (...) {
        ahead->flags.failure = std::current_exception();
    }
    ahead->flags.prepared = true;
}

std::int32_t OutputJobCore::PackFrame(int frame, FrameFormat format, HandOverBuffer& buffer, AheadFrame* ahead) {
    HandlerScope scope(*this);
    const auto data = _caller.HoldFrame(ahead != nullptr);
    CallerFrame src{};
    std::int32_t frameSize = 0;
    {
        const auto lock =
            ahead != nullptr ? _caller.LockBehindOthers(SerialisedOutputInfo::Worker::LongWorker) : _caller.Lock();
        // The frame is asked for before anything else, whatever the format;
        // the size is read afresh at every request.
        const std::span<const std::uint8_t> bytes = _nowInfo.GetOutputImage(frame);
        const std::int32_t width = _nowInfo.OutputImageWidth();
        const std::int32_t height = _nowInfo.OutputImageHeight();
        // The plug-in was told the frame's size once, in the record, and
        // reads every frame as one of that size: a frame of another size
        // would be read past its end or as garbage.
        if (width != _told.width || height != _told.height) {
            throw InvalidOutputDataException(
                L"The frame size changed during the job from " + std::to_wstring(_told.width) + L" x " +
                std::to_wstring(_told.height) + L" to " + std::to_wstring(width) + L" x " +
                std::to_wstring(height) + L" at frame " + std::to_wstring(frame) +
                L"; the plug-in reads every frame at the size it was told when the job started.");
        }
        src = TakeCallerFrame(bytes, width, height, frame);
        if (format == FrameFormat::Bgr) {
            frameSize = _nowInfo.OutputImageFrameSize();
            if (frameSize != _told.frameSize) {
                throw InvalidOutputDataException(L"OutputImageFrameSize changed during the job from " +
                                                 std::to_wstring(_told.frameSize) + L" to " +
                                                 std::to_wstring(frameSize) + L" at frame " +
                                                 std::to_wstring(frame) + L".");
            }
        }
        PrepareFlags(frame, ahead);
    }
    const std::uint32_t rowBytes = ReserveFrame(src, format, frameSize, buffer);
    if (ahead == nullptr) {
        PutFrameRows(src, format, _nowYuy2Scale, _nowYuy2UV, 0, src.height, buffer);
    } else {
        ahead->bands->Run(
            src.height,
            [&](std::int32_t first, std::int32_t rows) {
                PutFrameRows(src, format, _nowYuy2Scale, _nowYuy2UV, first, rows, buffer);
            },
            ahead->meanwhile);
    }
    // What the buffer was sized to: for BGR the whole frame size.
    return format == FrameFormat::Bgr ? frameSize : static_cast<std::int32_t>(rowBytes);
}

std::int32_t OutputJobCore::PackFrameInto(int frame, FrameFormat format, HandOverBuffer& target) {
    if (_readAhead != nullptr) return _readAhead->Frame(frame, format, target, true);
    return PackFrame(frame, format, target, nullptr);
}

PackedAudio OutputJobCore::PackAudioInto(int start, int length, bool counted, AudioFormat format,
                                         HandOverBuffer& target) {
    if (_readAhead != nullptr) return _readAhead->Audio(start, length, counted, format, target, true);
    return PackAudio(start, length, counted, format, target, false);
}

int OutputJobCore::FrameFlags(int frame) {
    if (_readAhead != nullptr) {
        if (const std::optional<int> prepared = _readAhead->Flags(frame)) return *prepared;
    }
    return static_cast<int>(_nowInfo.GetVideoFrameFlags(frame));
}

void* OutputJobCore::ZeroFrame(FrameFormat format) noexcept {
    PutZeroFrame(format, _told.width, _told.height, _told.frameSize, _nowImage);
    return _nowImage.Data();
}

OutputJobCore::CallerAudio OutputJobCore::TakeCallerAudio(int start, int length, bool countSamples) {
    const std::span<const std::uint8_t> bytes = _nowInfo.GetOutputAudio(start, length);
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        throw InvalidOutputDataException(L"GetOutputAudio returned more than 2 GiB for one request.");
    }
    CallerAudio audio{bytes, 0};
    std::int32_t sampleSize = _told.sampleSize;
    if (countSamples) {
        sampleSize = _nowInfo.OutputAudioSampleSize();
        if (sampleSize <= 0) {
            throw InvalidOutputDataException(L"OutputAudioSampleSize is " + std::to_wstring(sampleSize) +
                                             L"; the samples in an audio buffer cannot be counted.");
        }
    }
    // A plug-in sizes its buffer for the length it asked for and copies as
    // many samples as it is told it got: more than it asked would overflow it.
    if (sampleSize > 0) {
        const std::uint64_t asked = static_cast<std::uint64_t>(std::max(length, 0)) * static_cast<std::uint64_t>(sampleSize);
        if (audio.bytes.size() > asked) audio.bytes = audio.bytes.first(static_cast<std::size_t>(asked));
    }
    if (countSamples) {
        audio.sampleFrames = static_cast<std::int32_t>(audio.bytes.size() / static_cast<std::size_t>(sampleSize));
    }
    return audio;
}

void* OutputJobCore::EmptyAudio(int length, std::int64_t bytesPerSampleFrame) noexcept {
    const std::int64_t bytes = static_cast<std::int64_t>(std::max(length, 0)) * std::max<std::int64_t>(bytesPerSampleFrame, 0);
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
