/*
 * Answers the plug-in's output calls inside the host by sending each one to the caller as a
 * callback message and waiting for its reply. Small results come back in the message body, while
 * frames and audio lie in the shared section and are returned as spans over it. The abort flag
 * alone is read straight from shared memory, with no message. A failed exchange, a status other
 * than Ok or a malformed reply ends in a thrown CallerFailed.
 */
#include "bridge/host/remote_output_info.hpp"

#include <atomic>

namespace kestrom::aviutl::plugins::bridge::host {

// `answer` belongs to the calling method so that the body outlives the reader built on it.
BodyReader RemoteOutputInfo::Ask(MessageKind kind, const BodyWriter& body, Message& answer) const {
    if (!_session.Call(kind, body, answer) || answer.status != AnswerStatus::Ok) throw CallerFailed();
    return BodyReader(answer.body);
}

bool RemoteOutputInfo::IsOutputAborted() {
    const SectionControl* control = _session.Control();
    // The caller's process may write the flag at any moment, hence the atomic load on the shared
    // memory.
    return std::atomic_ref<const std::uint32_t>(control->abortRequested).load(std::memory_order_acquire) != 0;
}

// The returned span points into the section, so a later image or audio call may overwrite or
// replace what it shows.
std::span<const std::uint8_t> RemoteOutputInfo::TakeData(MessageKind kind, const BodyWriter& body,
                                                         bool withFrameSize) {
    Message answer;
    BodyReader reader = Ask(kind, body, answer);
    // The section change comes first in the reply and must be taken before SectionData(), or the
    // span would cover the old section.
    if (!_session.TakeSectionChange(reader)) throw CallerFailed();
    const auto bytes = reader.Get<std::uint64_t>();
    if (withFrameSize) {
        _nowWidth = reader.Get<std::int32_t>();
        _nowHeight = reader.Get<std::int32_t>();
    }
    const std::span<std::uint8_t> data = _session.SectionData();
    // Compared as 64 bits before the cast: in a 32-bit host, 0x100000010 bytes would otherwise
    // shrink to 16 and pass.
    if (!reader.Complete() || bytes > data.size()) throw CallerFailed();
    return data.first(static_cast<std::size_t>(bytes));
}

std::span<const std::uint8_t> RemoteOutputInfo::GetOutputImage(std::int32_t frame) {
    BodyWriter body;
    body.Put(frame);
    return TakeData(MessageKind::CallbackImage, body, true);
}

std::span<const std::uint8_t> RemoteOutputInfo::GetOutputAudio(std::int32_t start, std::int32_t length) {
    BodyWriter body;
    body.Put(start).Put(length);
    return TakeData(MessageKind::CallbackAudio, body);
}

std::int32_t RemoteOutputInfo::AskNumber(MessageKind kind) const {
    Message answer;
    BodyReader reader = Ask(kind, BodyWriter(), answer);
    const auto number = reader.Get<std::int32_t>();
    if (!reader.Complete()) throw CallerFailed();
    return number;
}

std::int32_t RemoteOutputInfo::OutputImageFrameSize() const {
    // With `_recordRead` unset, the stored value serves and no message is sent.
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

// The delegate captures `this`, so it must not be called after this object is gone.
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
