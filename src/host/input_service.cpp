/*
 * Answers the library's input requests by driving one input backend in this process. Handle sends
 * each request to its method, and the bool it returns tells whether the answer got out, not
 * whether the plug-in succeeded. A load has to come first; until then requests get the fixed
 * answers of an empty object. Pictures and audio are placed in the shared section while the
 * answer's body gives their size, place and format, and a section that is too small is answered
 * with Refused and the number of bytes needed. A decoded picture stays at the front of the
 * section, with audio behind it.
 */
#include "host/input_service.hpp"

#include <cstring>

#include "bridge/input_messages.hpp"
#include "platform/gdiplus_startup.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

namespace {

// A backend that is not loaded gives the default state. With one loaded but no media information,
// `info` stays unset while the path and track counts are still filled in.
MediaState StateOf(const input::InputBackend& backend) {
    MediaState state;
    if (!backend.IsLoaded()) return state;
    if (const auto info = backend.MediaFileInfo()) {
        state.info = MediaValues{info->InputTypes(),           info->InputImageWidth(),
                                 info->InputImageHeight(),     info->InputImageFrameRateBase(),
                                 info->InputImageFrameRateScale(), info->InputImageFrameCount(),
                                 info->InputAudioSampleCount()};
    }
    state.path = backend.MediaFilePath();
    state.videoTracks = backend.VideoTrackCount();
    state.audioTracks = backend.AudioTrackCount();
    return state;
}

}  // namespace

void InputService::Release() noexcept {
    // The backend object itself stays, so Handle tests IsLoaded as well as the pointer.
    if (_backend) _backend->Release();
}

bool InputService::Handle(const Message& request) {
    const MessageKind kind = request.kind;
    try {
        if (kind == MessageKind::InputLoad) return Load(request);
        if (!_backend || !_backend->IsLoaded()) {
            // Nothing loaded: the answers of a released object.
            BodyWriter body;
            if (kind == MessageKind::InputOpen || kind == MessageKind::InputClose) {
                body.PutBool(false);
                PutMediaState(body, {});
            } else if (kind == MessageKind::InputState) {
                PutMediaState(body, {});
            } else if (kind != MessageKind::InputRelease) {
                // A read's answer has a flag and a byte count, and for audio an offset too; the
                // empty answer keeps that layout so it can be read the same way.
                body.PutBool(false);
                if (kind == MessageKind::InputReadImage || kind == MessageKind::InputReadAudio)
                    body.Put<std::uint64_t>(0);
                if (kind == MessageKind::InputReadAudio) body.Put<std::uint64_t>(0);
            }
            return _session.Answer(kind, body);
        }
        switch (kind) {
            case MessageKind::InputRelease: {
                _backend->Release();
                return _session.Answer(kind, BodyWriter());
            }
            case MessageKind::InputHasConfig: {
                BodyWriter body;
                body.PutBool(_backend->HasConfig());
                return _session.Answer(kind, body);
            }
            case MessageKind::InputShowConfig: {
                BodyReader reader(request.body);
                const auto owner = reader.Get<std::uint64_t>();
                // A body that does not parse leaves the switch here and gets the Refused answer at
                // the end of the function.
                if (!reader.Complete()) break;
                BodyWriter body;
                body.PutBool(_backend->ShowConfig(reinterpret_cast<void*>(static_cast<std::uintptr_t>(owner))));
                return _session.Answer(kind, body);
            }
            case MessageKind::InputOpen: return Open(request);
            case MessageKind::InputState: {
                BodyWriter body;
                PutMediaState(body, StateOf(*_backend));
                return _session.Answer(kind, body);
            }
            case MessageKind::InputClose: return Close(request);
            case MessageKind::InputReadImage: return ReadImage(request);
            case MessageKind::InputReadAudio: return ReadAudio(request);
            default: return _session.Answer(kind, AnswerStatus::Unknown, {});
        }
    } catch (...) {
        // This has to run inside the handler, since AnswerFailure describes the exception being
        // handled. The session goes on serving after it, as long as the answer gets out.
        return _session.AnswerFailure(kind);
    }
    return _session.Answer(kind, AnswerStatus::Refused, {});
}

bool InputService::Load(const Message& request) {
    BodyReader reader(request.body);
    const std::wstring path = reader.GetText();
    if (!reader.Complete()) return _session.Answer(request.kind, AnswerStatus::Refused, {});
    // The previous plug-in is let go before the next is loaded, but only once the request has
    // parsed, so a malformed one leaves the current plug-in in place.
    if (_backend) _backend->Release();
    // As the editor does, GDI+ runs before any plug-in loads.
    platform::StartGdiplusForPlugins();
    _backend = input::MakeInProcessBackend();
    const input::LoadResult loaded = _backend->Load(path);
    BodyWriter body;
    body.Put(static_cast<std::uint32_t>(loaded.failure)).Put(loaded.requiredVersion).Put(loaded.hostVersion);
    const input::PluginDescription& description = _backend->Description();
    body.Put(description.types).PutText(description.name).PutText(description.fileFilter).PutText(description.info);
    // A failed load is still answered with Ok: the failure code and versions in the body tell what
    // happened. The description is read from the backend, so it is written before the release.
    if (loaded.failure != input::LoadFailure::None) _backend->Release();
    return _session.Answer(request.kind, body);
}

bool InputService::Open(const Message& request) {
    BodyReader reader(request.body);
    const std::wstring path = reader.GetText();
    const auto video = reader.Get<std::int32_t>();
    const auto audio = reader.Get<std::int32_t>();
    if (!reader.Complete()) return _session.Answer(request.kind, AnswerStatus::Refused, {});
    const bool opened = _backend->OpenMediaFile(path, video, audio);
    BodyWriter body;
    body.PutBool(opened);
    // The state is sent even when opening failed, so the answer shows what the backend holds now.
    PutMediaState(body, StateOf(*_backend));
    return _session.Answer(request.kind, body);
}

bool InputService::Close(const Message& request) {
    const bool closed = _backend->CloseMediaFile();
    BodyWriter body;
    body.PutBool(closed);
    PutMediaState(body, StateOf(*_backend));
    return _session.Answer(request.kind, body);
}

// Zero stands for no decoded picture, and negative counts are folded into it. ReadImage chooses
// its path by this value and ReadAudio uses it as the offset of its samples, so both agree on
// where the picture ends.
std::uint64_t InputService::PictureBytes() const {
    const std::int64_t bytes = _backend->DecodedImageBytes();
    return bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
}

bool InputService::AnswerRead(MessageKind kind, const input::Buffer& result, std::uint64_t offset) {
    const bool audio = kind == MessageKind::InputReadAudio;
    BodyWriter body;
    // A read without a result is an Ok answer with a false flag; Refused is kept for a malformed
    // request or a section that is too small.
    if (result == nullptr) {
        body.PutBool(false).Put<std::uint64_t>(0);
        if (audio) body.Put(offset);
        return _session.Answer(kind, body);
    }
    const std::span<std::uint8_t> data = _session.SectionData();
    // The offset is tested first so that the subtraction cannot wrap. With 1,000 bytes of data, an
    // offset of 600 and a result of 500, only 400 bytes are left, so the answer is Refused with
    // 1,100.
    if (offset > data.size() || result->size() > data.size() - offset) {
        body.Put<std::uint64_t>(offset + result->size());
        return _session.Answer(kind, AnswerStatus::Refused, body.Bytes());
    }
    // An empty result may have no address, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!result->empty()) std::memcpy(data.data() + offset, result->data(), result->size());
    body.PutBool(true).Put<std::uint64_t>(result->size());
    if (audio) body.Put(offset);
    return _session.Answer(kind, body);
}

bool InputService::ReadDecodedImage(MessageKind kind, std::int32_t frame, std::uint64_t pictureBytes) {
    const std::span<std::uint8_t> data = _session.SectionData();
    BodyWriter body;
    if (pictureBytes > data.size()) {
        body.Put(pictureBytes);
        return _session.Answer(kind, AnswerStatus::Refused, body.Bytes());
    }
    // From here on a section change carries this picture across. The refusal above leaves the
    // earlier count standing, so a picture already at the front still moves into the larger
    // section.
    _session.KeepSectionFront(pictureBytes);
    input::RawFrame description;
    switch (_backend->ReadDecodedImage(frame, data, description)) {
        case input::RawRead::Read:
            body.Put(bridge::FrameForm::Decoded).Put(pictureBytes).Put(description.width).Put(description.height);
            body.PutBool(description.topDown).Put(description.dibFormat);
            return _session.Answer(kind, body);
        case input::RawRead::Failed:
            body.Put(bridge::FrameForm::None).Put<std::uint64_t>(0);
            return _session.Answer(kind, body);
        case input::RawRead::NotOffered: break;
    }
    return AnswerRead(kind, nullptr, 0);
}

// Three forms are tried in turn: a decoded picture, then the plug-in's raw frame, then a frame
// converted by the backend. `scale` matters only for the last. A form that fails ends the request,
// while one that is not offered gives way to the next step.
bool InputService::ReadImage(const Message& request) {
    BodyReader reader(request.body);
    const auto frame = reader.Get<std::int32_t>();
    const auto scale = reader.Get<Yuy2ScaleType>();
    const auto processor = GetCallerProcessor(reader);
    if (!reader.Complete()) return _session.Answer(request.kind, AnswerStatus::Refused, {});
    if (processor) _processor.Follow(*processor);
    if (const std::uint64_t picture = PictureBytes()) return ReadDecodedImage(request.kind, frame, picture);
    // Without a decoded picture no later frame builds on the section's contents, so a replacement
    // need not copy them.
    _session.KeepSectionFront(0);
    const std::int64_t raw = _backend->RawImageBytes();
    if (raw > 0) {
        const std::span<std::uint8_t> data = _session.SectionData();
        BodyWriter body;
        // Checked before the plug-in is asked, because it writes into the section itself and needs
        // the whole frame to fit.
        if (static_cast<std::uint64_t>(raw) > data.size()) {
            body.Put<std::uint64_t>(static_cast<std::uint64_t>(raw));
            return _session.Answer(request.kind, AnswerStatus::Refused, body.Bytes());
        }
        // The plug-in writes straight into the section.
        input::RawFrame description;
        switch (_backend->ReadRawImage(frame, data, description)) {
            case input::RawRead::Read:
                body.Put(FrameForm::Raw).Put<std::uint64_t>(static_cast<std::uint64_t>(raw));
                body.Put(description.kind).Put(description.width).Put(description.height).PutBool(description.topDown);
                body.Put(description.dibFormat).PutBytes(description.palette);
                return _session.Answer(request.kind, body);
            case input::RawRead::Failed:
                body.Put(FrameForm::None).Put<std::uint64_t>(0);
                return _session.Answer(request.kind, body);
            case input::RawRead::NotOffered: break;
        }
    }
    // A backend that offers neither form: the frame converted here.
    return AnswerRead(request.kind, _backend->ReadMediaFileImage(frame, scale), 0);
}

bool InputService::ReadAudio(const Message& request) {
    BodyReader reader(request.body);
    const auto start = reader.Get<std::int32_t>();
    const auto length = reader.Get<std::int32_t>();
    const auto processor = GetCallerProcessor(reader);
    if (!reader.Complete()) return _session.Answer(request.kind, AnswerStatus::Refused, {});
    if (processor) _processor.Follow(*processor);
    // Behind a decoded picture, which the next frame builds on, converted
    // straight into the section.
    const std::uint64_t offset = PictureBytes();
    const std::span<std::uint8_t> data = _session.SectionData();
    // A picture larger than the section leaves an empty room instead of a subspan beyond the end,
    // so audio of any length is then refused with the size needed.
    const std::span<std::uint8_t> room =
        offset <= data.size() ? data.subspan(static_cast<std::size_t>(offset)) : std::span<std::uint8_t>();
    const std::optional<std::uint64_t> bytes = _backend->ReadMediaFileAudioInto(start, length, room);
    // No value means the read failed, which is different from a count larger than the room; the
    // offset still goes into the answer to keep its layout.
    if (!bytes) return AnswerRead(request.kind, nullptr, offset);
    BodyWriter body;
    // With a picture of 6,000,000 bytes in a section holding 6,500,000, the room is 500,000; audio
    // of 700,000 is refused with 6,700,000, the total for picture and audio together.
    if (*bytes > room.size()) {
        // Nothing read: the caller's side makes room and asks again.
        body.Put<std::uint64_t>(offset + *bytes);
        return _session.Answer(request.kind, AnswerStatus::Refused, body.Bytes());
    }
    // The offset goes back with the count because the samples start behind the picture, not at the
    // front of the data.
    body.PutBool(true).Put<std::uint64_t>(*bytes).Put(offset);
    return _session.Answer(request.kind, body);
}

}  // namespace kestrom::aviutl::plugins::bridge::host
