/*
 * Stands in for the caller's output description while a job runs in this process. Fixed values
 * come from the record sent with the request; what needs the caller becomes a blocking call over
 * this job's lane, and a failed or malformed answer turns into CallerFailed. Frames and audio are
 * not copied here: the section is checked against the answer and the plug-in gets a pointer into
 * it.
 */
#include "host/remote_output_info.hpp"

#include <algorithm>
#include <atomic>

namespace kestrom::aviutl::plugins::bridge::host {

// `answer` belongs to the calling method, so the body the reader was made from is still there
// while values are taken out of it.
BodyReader RemoteOutputInfo::Ask(MessageKind kind, const BodyWriter& body, Message& answer) const {
    if (!_session.Call(kind, body, answer, _lane) || answer.status != AnswerStatus::Ok) throw CallerFailed();
    return BodyReader(answer.body);
}

// Another process may write the flag at any moment, hence the atomic load; any value but 0 means
// abort.
bool RemoteOutputInfo::IsOutputAborted() {
    const SectionControl* control = _session.Control();
    return std::atomic_ref<const std::uint32_t>(control->abortRequested).load(std::memory_order_acquire) != 0;
}

// The answer can bring a changed section, so SectionData must be fetched after this call, not
// before. The callers check offsets and byte counts themselves.
BodyReader RemoteOutputInfo::TakeSectionAnswer(MessageKind kind, const BodyWriter& body, Message& answer) {
    if (!_session.Call(kind, body, answer, _lane, true) || answer.status != AnswerStatus::Ok) throw CallerFailed();
    return BodyReader(answer.body);
}

void* RemoteOutputInfo::PackedFrame(int frame, output::FrameFormat format) {
    BodyWriter body;
    body.Put<std::int32_t>(frame).Put(static_cast<std::uint32_t>(format));
    Message answer;
    BodyReader reader = TakeSectionAnswer(MessageKind::CallbackImage, body, answer);
    const auto bytes = reader.Get<std::uint64_t>();
    // The plug-in reads as many bytes as the record's sizes say, whatever
    // count the caller's side gave: any other frame is refused before it
    // could have the plug-in read past the section.
    const std::int64_t told = output::PackedFrameBytes(format, _values.width, _values.height, _values.frameSize);
    const std::span<std::uint8_t> data = _session.SectionData(_lane);
    // With 921600 bytes told, an answer of 921599 or 921601 is refused alike. The test for a
    // negative `told` comes first, as the cast would make it a huge unsigned number.
    if (!reader.Complete() || told < 0 || bytes != static_cast<std::uint64_t>(told) || bytes > data.size())
        throw CallerFailed();
    return data.data();
}

void* RemoteOutputInfo::PackedAudio(int start, int length, int* readed, output::AudioFormat format) {
    BodyWriter body;
    body.Put<std::int32_t>(start).Put<std::int32_t>(length).PutBool(readed != nullptr);
    body.Put(static_cast<std::uint32_t>(format));
    Message answer;
    BodyReader reader = TakeSectionAnswer(MessageKind::CallbackAudio, body, answer);
    const auto offset = reader.Get<std::uint64_t>();
    const auto bytes = reader.Get<std::uint64_t>();
    const auto sampleFrames = reader.Get<std::int32_t>();
    const std::span<std::uint8_t> data = _session.SectionData(_lane);
    // Subtracting after the offset test cannot wrap, while adding offset and bytes could. In a
    // section of 1000 bytes, offset 900 leaves 100, so 200 bytes are refused.
    if (!reader.Complete() || offset > data.size() || bytes > data.size() - offset) throw CallerFailed();
    if (readed != nullptr) {
        // The plug-in reads the sample frames it is told of at the sample
        // size the record told it (float samples twice as wide).
        const std::int64_t frameBytes = std::int64_t{std::max(_values.sampleSize, 0)} *
                                        (format == output::AudioFormat::Float ? 2 : 1);
        // At a sample size of 4, float audio takes 8 bytes a sample frame: 100 of them need 800
        // bytes, and an answer with 799 is refused.
        if (sampleFrames < 0 || static_cast<std::uint64_t>(sampleFrames) * static_cast<std::uint64_t>(frameBytes) > bytes)
            throw CallerFailed();
        *readed = sampleFrames;
    }
    return data.data() + offset;
}

std::int32_t RemoteOutputInfo::AskNumber(MessageKind kind) const {
    Message answer;
    BodyReader reader = Ask(kind, BodyWriter(), answer);
    const auto number = reader.Get<std::int32_t>();
    if (!reader.Complete()) throw CallerFailed();
    return number;
}

// PackedFrame keeps measuring against the sent value even after this starts asking the caller.
std::int32_t RemoteOutputInfo::OutputImageFrameSize() const {
    return _recordRead ? AskNumber(MessageKind::CallbackFrameSize) : _values.frameSize;
}

std::int32_t RemoteOutputInfo::OutputAudioSampleSize() const {
    return _recordRead ? AskNumber(MessageKind::CallbackSampleSize) : _values.sampleSize;
}

OutputVideoFrameFlags RemoteOutputInfo::GetVideoFrameFlags(std::int32_t frame) {
    BodyWriter body;
    body.Put(frame);
    Message answer;
    BodyReader reader = Ask(MessageKind::CallbackFrameFlags, body, answer);
    const auto flags = reader.Get<OutputVideoFrameFlags>();
    if (!reader.Complete()) throw CallerFailed();
    return flags;
}

// The delegate holds `this`, so it must not be called once this object is gone; each call is a
// round trip that may throw CallerFailed.
FrameProgressDelegate RemoteOutputInfo::FrameProgress() const {
    // Whether the caller set one is the caller's side's to say: it answers
    // true without one, as the job in process does.
    return [this](std::int32_t now, std::int32_t total) {
        BodyWriter body;
        body.Put(now).Put(total);
        Message answer;
        BodyReader reader = Ask(MessageKind::CallbackProgress, body, answer);
        const bool result = reader.GetBool();
        if (!reader.Complete()) throw CallerFailed();
        return result;
    };
}

UpdatePreviewDelegate RemoteOutputInfo::UpdatePreview() const {
    return [this] {
        Message answer;
        BodyReader reader = Ask(MessageKind::CallbackPreview, BodyWriter(), answer);
        const bool result = reader.GetBool();
        if (!reader.Complete()) throw CallerFailed();
        return result;
    };
}

}  // namespace kestrom::aviutl::plugins::bridge::host
