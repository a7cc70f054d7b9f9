#include "input/host_process/hosted_input.hpp"

#include <algorithm>
#include <cstring>

#include "bridge/error_transfer.hpp"
#include "bridge/host_fault_text.hpp"
#include "input/decoded_forms.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

using bridge::AnswerStatus;
using bridge::BodyReader;
using bridge::BodyWriter;
using bridge::HostFault;
using bridge::Message;
using bridge::MessageKind;

// A read result larger than this is refused whatever the host says.
constexpr std::uint64_t kLargestRead = std::uint64_t{1} << 32;

// Replaces a missing or too short buffer with a zero-filled one of exactly
// `bytes`; a long enough one stays (the in-process rule for audio).
void Grow(Buffer& buffer, std::size_t bytes) {
    if (buffer == nullptr || buffer->size() < bytes) buffer = std::make_shared<std::vector<std::uint8_t>>(bytes);
}

}  // namespace

HostedInput::HostedInput(bridge::HostBitness bitness, const PluginHostOptions& options)
    : _bitness(bitness), _options(options) {}

HostedInput::~HostedInput() { Release(); }

[[noreturn]] void HostedInput::RaiseFault() const {
    throw ApplicationException(bridge::DescribeHostFault(_path, _bitness, _program, *_connection));
}

bool HostedInput::Call(MessageKind kind, const BodyWriter& body, Message& answer, bool unlimited) const {
    if (_released) return false;
    if (!_connection->Request(kind, body.Bytes(), answer, unlimited)) {
        // Ended by Dispose: the answers of a released object.
        if (_released || _connection->Fault() == HostFault::ShutDown) return false;
        RaiseFault();
    }
    if (answer.status == AnswerStatus::Failed) bridge::RaiseDescribedError(answer.body, _path);
    return true;
}

LoadResult HostedInput::Load(const std::wstring& path) {
    _path = path;
    _program = bridge::FindHostProgram(_bitness, _options.hostFolder);
    _connection = std::make_unique<bridge::HostConnection>();
    _connection->ForwardPluginLog(path);
    bridge::HostTimeouts timeouts;
    if (_options.answerTimeoutMilliseconds > 0) timeouts.answerMilliseconds = static_cast<DWORD>(_options.answerTimeoutMilliseconds);
    if (!_connection->Start(_program, timeouts)) RaiseFault();
    const bool hostIs64 = _connection->HostIs64Bit();
    if (hostIs64 != (_bitness == bridge::HostBitness::Bits64)) {
        _connection->RefuseAnswer();
        RaiseFault();
    }

    BodyWriter request;
    request.PutText(path);
    Message answer;
    if (!Call(MessageKind::InputLoad, request, answer)) return {LoadFailure::NotAPlugin};
    BodyReader reader(answer.body);
    LoadResult result;
    result.failure = static_cast<LoadFailure>(reader.Get<std::uint32_t>());
    result.requiredVersion = reader.Get<std::uint32_t>();
    result.hostVersion = reader.Get<std::uint32_t>();
    _description.types = reader.Get<InputFlags>();
    _description.name = reader.GetText();
    _description.fileFilter = reader.GetText();
    _description.info = reader.GetText();
    if (answer.status != AnswerStatus::Ok || !reader.Complete() || result.failure > LoadFailure::NoneRegistered) {
        _connection->RefuseAnswer();
        RaiseFault();
    }
    _loaded = result.failure == LoadFailure::None;
    return result;
}

void HostedInput::Release() noexcept {
    if (_released.exchange(true)) return;
    // The buffers and the description stay for a call still running on
    // another thread; the front reads neither once released. This ends
    // that call too; the host gets a short grace period to let its plug-in go.
    if (_connection) _connection->Shutdown();
}

bool HostedInput::HasConfig() const noexcept {
    try {
        Message answer;
        if (!Call(MessageKind::InputHasConfig, BodyWriter(), answer)) return false;
        BodyReader reader(answer.body);
        const bool has = reader.GetBool();
        return reader.Complete() && has;
    } catch (...) {
        return false;
    }
}

bool HostedInput::ShowConfig(void* ownerWindow) {
    BodyWriter request;
    // Window handles are the same in every process of the session.
    request.Put<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ownerWindow));
    Message answer;
    if (!Call(MessageKind::InputShowConfig, request, answer, true)) return false;
    BodyReader reader(answer.body);
    const bool accepted = reader.GetBool();
    if (!reader.Complete()) {
        _connection->RefuseAnswer();
        RaiseFault();
    }
    return accepted;
}

void HostedInput::TakeState(BodyReader& reader) {
    bridge::MediaState state = bridge::GetMediaState(reader);
    if (!reader.Complete()) {
        _connection->RefuseAnswer();
        RaiseFault();
    }
    const bool same = _state.info.has_value() == state.info.has_value() && _state.path == state.path;
    _state = std::move(state);
    if (!same) {
        // Another file (or none): the buffers a caller keeps stay theirs.
        _image.reset();
        _audio.reset();
        _info.reset();
        _pictureBytes = 0;
    }
    if (_state.info && !_info) {
        const bridge::MediaValues& v = *_state.info;
        _info = std::make_shared<FixedInputInfo>(FixedInputInfo::Values{
            v.types, v.width, v.height, v.frameRateBase, v.frameRateScale, v.frameCount, v.audioSampleCount});
    }
}

bool HostedInput::OpenMediaFile(const std::wstring& path, std::int32_t videoTrack, std::int32_t audioTrack) {
    BodyWriter request;
    request.PutText(path).Put(videoTrack).Put(audioTrack);
    Message answer;
    bool answered = false;
    try {
        answered = Call(MessageKind::InputOpen, request, answer);
    } catch (...) {
        // An error after the plug-in opened the file (a format the library
        // refuses) leaves the file open, as in process: the state after it.
        if (!_connection->Broken()) TakeStateAfterFailedOpen();
        throw;
    }
    if (!answered) return false;
    BodyReader reader(answer.body);
    const bool opened = reader.GetBool();
    // A new file always: the old one's description and buffers go.
    _state = {};
    _info.reset();
    _image.reset();
    _audio.reset();
    TakeState(reader);
    return opened;
}

void HostedInput::TakeStateAfterFailedOpen() noexcept {
    _state = {};
    _info.reset();
    _image.reset();
    _audio.reset();
    try {
        Message answer;
        if (!Call(MessageKind::InputState, BodyWriter(), answer)) return;
        BodyReader reader(answer.body);
        TakeState(reader);
    } catch (...) {
        // The open's own error is the one to raise.
    }
}

bool HostedInput::CloseMediaFile() {
    Message answer;
    if (!Call(MessageKind::InputClose, BodyWriter(), answer)) return false;
    BodyReader reader(answer.body);
    const bool closed = reader.GetBool();
    TakeState(reader);
    return closed;
}

bool HostedInput::EnsureSection(std::uint64_t bytes) {
    if (_connection->EnsureSectionData(bytes)) return true;
    if (_connection->Broken()) {
        if (_released || _connection->Fault() == HostFault::ShutDown) return false;
        RaiseFault();
    }
    return false;  // no memory for a section that large
}

Buffer HostedInput::ReadAudio(const BodyWriter& body, std::uint64_t expected) {
    std::uint64_t room = expected;
    Buffer& kept = _audio;
    if (kept && kept->size() > room) room = kept->size();
    room += _pictureBytes;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!EnsureSection(room)) return nullptr;
        Message answer;
        if (!Call(MessageKind::InputReadAudio, body, answer)) return nullptr;
        BodyReader reader(answer.body);
        if (answer.status == AnswerStatus::Refused) {
            // The host's result needs a larger section.
            const auto needed = reader.Get<std::uint64_t>();
            if (!reader.Complete() || needed <= room || needed > kLargestRead || attempt == 1) break;
            room = needed;
            continue;
        }
        const bool read = reader.GetBool();
        const auto bytes = reader.Get<std::uint64_t>();
        const auto offset = reader.Get<std::uint64_t>();
        if (answer.status != AnswerStatus::Ok || !reader.Complete()) break;
        if (!read) return nullptr;
        const std::span<const std::uint8_t> data = _connection->SectionData();
        if (bytes < expected || offset > data.size() || bytes > data.size() - offset) break;
        Grow(kept, static_cast<std::size_t>(bytes));
        std::memcpy(kept->data(), data.data() + offset, static_cast<std::size_t>(bytes));
        return kept;
    }
    _connection->RefuseAnswer();
    RaiseFault();
}

Buffer HostedInput::ReadMediaFileImage(std::int32_t frame, Yuy2ScaleType yuy2Scale) {
    if (!_state.info) return nullptr;
    const std::int32_t width = _state.info->width;
    const std::int32_t height = _state.info->height;
    const std::int64_t output = std::int64_t{width} * height * 4;
    if (width <= 0 || height <= 0 || output > INT32_MAX) return nullptr;
    BodyWriter request;
    request.Put(frame).Put(yuy2Scale);
    bridge::PutCallerProcessor(request, platform::CurrentProcessor());
    std::uint64_t room = std::max<std::uint64_t>(static_cast<std::uint64_t>(output), _rawImageBytes);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!EnsureSection(room)) return nullptr;
        Message answer;
        if (!Call(MessageKind::InputReadImage, request, answer)) return nullptr;
        BodyReader reader(answer.body);
        if (answer.status == AnswerStatus::Refused) {
            // The plug-in's frame needs a larger section.
            const auto needed = reader.Get<std::uint64_t>();
            if (!reader.Complete() || needed <= room || needed > kLargestRead) break;
            room = _rawImageBytes = needed;
            continue;
        }
        if (answer.status != AnswerStatus::Ok) break;
        const auto form = reader.Get<bridge::FrameForm>();
        const auto bytes = reader.Get<std::uint64_t>();
        const std::span<const std::uint8_t> data = _connection->SectionData();
        if (reader.Failed() || bytes > data.size()) break;
        const std::span<const std::uint8_t> frameBytes = data.first(static_cast<std::size_t>(bytes));
        if (form == bridge::FrameForm::None) {
            if (!reader.Complete()) break;
            return nullptr;
        }
        if (form == bridge::FrameForm::Decoded) {
            RawFrame picture;
            picture.kind = RawFrameKind::Dib;
            picture.width = reader.Get<std::int32_t>();
            picture.height = reader.Get<std::int32_t>();
            picture.topDown = reader.GetBool();
            picture.dibFormat = reader.Get<kernels::DibPixelFormat>();
            // One of the forms a decompressor is offered, of the file's size,
            // exactly as large as that form is.
            const std::int64_t expected = DecodedPictureBytes(picture.dibFormat, picture.topDown, width, height);
            if (!reader.Complete() || picture.width != width || picture.height != height || expected <= 0 ||
                bytes != static_cast<std::uint64_t>(expected))
                break;
            _pictureBytes = bytes;
            Grow(_image, static_cast<std::size_t>(output));
            // As in process: the row order and the 24- and 16-bit forms are
            // this conversion; a refused one writes nothing.
            if (!ConvertRawFrame(picture, frameBytes, *_image, yuy2Scale)) return nullptr;
            return _image;
        }
        if (form == bridge::FrameForm::Converted) {
            if (!reader.Complete() || bytes != static_cast<std::uint64_t>(output)) break;
            Grow(_image, static_cast<std::size_t>(output));
            std::memcpy(_image->data(), frameBytes.data(), frameBytes.size());
            return _image;
        }
        if (form != bridge::FrameForm::Raw) break;
        RawFrame raw;
        raw.kind = reader.Get<RawFrameKind>();
        raw.width = reader.Get<std::int32_t>();
        raw.height = reader.Get<std::int32_t>();
        raw.topDown = reader.GetBool();
        raw.dibFormat = reader.Get<kernels::DibPixelFormat>();
        raw.palette = reader.GetBytes();
        // The frame must be the file's size; the kernels check every span
        // against the sizes they are given.
        if (!reader.Complete() || raw.width != width || raw.height != height || raw.palette.size() > 1024 ||
            raw.kind < RawFrameKind::Dib || raw.kind > RawFrameKind::Yc48)
            break;
        Grow(_image, static_cast<std::size_t>(output));
        // Converted straight out of the section into the object's buffer;
        // refused conversions write nothing, as in process.
        if (!ConvertRawFrame(raw, frameBytes, *_image, yuy2Scale)) return nullptr;
        return _image;
    }
    _connection->RefuseAnswer();
    RaiseFault();
}

Buffer HostedInput::ReadMediaFileAudio(std::int32_t start, std::int32_t length) {
    BodyWriter request;
    request.Put(start).Put(length);
    bridge::PutCallerProcessor(request, platform::CurrentProcessor());
    return ReadAudio(request, static_cast<std::uint64_t>(length) * 4);
}

}  // namespace kestrom::aviutl::plugins::input
