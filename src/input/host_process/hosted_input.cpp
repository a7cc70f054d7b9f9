#include "bridge/host_start.hpp"
#include "input/host_process/hosted_input.hpp"

#include <algorithm>
#include <cstring>

#include "bridge/error_transfer.hpp"
#include "bridge/host_fault_text.hpp"
#include "input/host_process/input_answers.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

using bridge::AnswerStatus;
using bridge::BodyReader;
using bridge::BodyWriter;
using bridge::HostFault;
using bridge::Message;
using bridge::MessageKind;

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

[[noreturn]] void HostedInput::Refuse() const {
    _connection->RefuseAnswer();
    RaiseFault();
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
    // The start, the load and set-up, and the description: one limit.
    if (!bridge::StartWithLimits(*_connection, _program, _options)) RaiseFault();
    const bool hostIs64 = _connection->HostIs64Bit();
    if (hostIs64 != (_bitness == bridge::HostBitness::Bits64)) {
        _connection->RefuseAnswer();
        RaiseFault();
    }

    BodyWriter request;
    request.PutText(path);
    Message answer;
    if (!Call(MessageKind::InputLoad, request, answer)) return {LoadFailure::NotAPlugin};
    std::optional<LoadAnswer> loaded = CheckLoadAnswer(answer.status, answer.body);
    if (!loaded) Refuse();
    _description = std::move(loaded->description);
    _loaded = loaded->result.failure == LoadFailure::None;
    _connection->EndLoadLimit();
    return loaded->result;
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
        return CheckBoolAnswer(answer.status, answer.body).value_or(false);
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
    const std::optional<bool> accepted = CheckBoolAnswer(answer.status, answer.body);
    if (!accepted) Refuse();
    return *accepted;
}

void HostedInput::TakeState(bridge::MediaState state) {
    if (!SameOpenFile(_state, state)) {
        // Another file, or the same one described anew: a new file. The
        // buffers and the description a caller keeps stay theirs, and
        // every frame from now on is of the new description's size.
        _image.reset();
        _audio.reset();
        _info.reset();
        _pictureBytes = 0;
        _rawImageBytes = 0;
    }
    _state = std::move(state);
    if (_state.info && !_info) {
        const bridge::MediaValues& v = *_state.info;
        _info = std::make_shared<FixedInputInfo>(FixedInputInfo::Values{
            v.types, v.width, v.height, v.frameRateBase, v.frameRateScale, v.frameCount, v.audioSampleCount});
    }
}

bool HostedInput::TakeStateAnswer(const Message& answer, bool withResult) {
    std::optional<StateAnswer> taken;
    if (answer.status == AnswerStatus::Ok) taken = CheckStateAnswer(answer.body, withResult);
    if (!taken) Refuse();
    TakeState(std::move(taken->state));
    return taken->result;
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
    // A new file always: the old one's description and buffers go.
    ForgetFile();
    return TakeStateAnswer(answer, true);
}

void HostedInput::ForgetFile() noexcept {
    _state = {};
    _info.reset();
    _image.reset();
    _audio.reset();
    _pictureBytes = 0;
    _rawImageBytes = 0;
}

void HostedInput::TakeStateAfterFailedOpen() noexcept {
    ForgetFile();
    try {
        Message answer;
        if (!Call(MessageKind::InputState, BodyWriter(), answer)) return;
        TakeStateAnswer(answer, false);
    } catch (...) {
        // The open's own error is the one to raise.
    }
}

bool HostedInput::CloseMediaFile() {
    Message answer;
    if (!Call(MessageKind::InputClose, BodyWriter(), answer)) return false;
    std::optional<StateAnswer> taken;
    if (answer.status == AnswerStatus::Ok) taken = CheckStateAnswer(answer.body, true);
    // A close leaves no file or the one open as it was: the description
    // the caller holds stays the size of every frame it is given.
    if (!taken || !CloseLeaves(_state, taken->state)) Refuse();
    TakeState(std::move(taken->state));
    // A section grown for the file's frames goes with the file.
    if (!_info) EnsureSection(0);
    return taken->result;
}

std::uint64_t HostedInput::FrameRoom() const noexcept {
    if (!_info || (_info->InputTypes() & InputMediaFlags::Video) == InputMediaFlags{}) return 0;
    // Frames of a size ReadMediaFileImage does not ask for need nothing.
    const std::int64_t pixels = std::int64_t{_info->InputImageWidth()} * _info->InputImageHeight();
    if (_info->InputImageWidth() <= 0 || _info->InputImageHeight() <= 0 || pixels > INT32_MAX / 4) return 0;
    return std::max({static_cast<std::uint64_t>(pixels) * 4, _rawImageBytes, _pictureBytes});
}

bool HostedInput::EnsureSection(std::uint64_t bytes) {
    // Grown for a large read, shrunk back at the next smaller one, but
    // never below what the open file's frames need: reads of frames and of
    // audio take turns without a new section each time.
    if (_connection->FitSectionData(std::max(bytes, FrameRoom()))) return true;
    if (_connection->Broken()) {
        if (_released || _connection->Fault() == HostFault::ShutDown) return false;
        RaiseFault();
    }
    return false;  // no memory for a section that large
}

bool HostedInput::HoldConnection(bridge::HostConnection::RequestLaneHold& hold) {
    hold = _connection->HoldLane();
    if (hold) return true;
    if (_released || _connection->Fault() == HostFault::ShutDown) return false;
    RaiseFault();
}

Buffer HostedInput::ReadAudio(const BodyWriter& body, std::uint64_t expected) {
    bridge::HostConnection::RequestLaneHold hold;
    if (!HoldConnection(hold)) return nullptr;
    // The host keeps a decoded picture in front of the audio: at most the
    // largest frame of the file, when its frames can be read at all.
    const std::uint64_t front =
        FrameRoom() == 0 ? 0 : LargestFrameBytes(_info->InputImageWidth(), _info->InputImageHeight());
    std::uint64_t room = expected + _pictureBytes;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!EnsureSection(room)) return nullptr;
        Message answer;
        if (!Call(MessageKind::InputReadAudio, body, answer)) return nullptr;
        const ReadAnswer read =
            CheckAudioAnswer(answer.status, answer.body, _connection->SectionData(), expected, front, room);
        if (read.verdict == ReadVerdict::NeedRoom && attempt == 0) {
            room = read.room;
            continue;
        }
        if (read.verdict == ReadVerdict::Nothing) return nullptr;
        if (read.verdict != ReadVerdict::Audio) break;
        Grow(_audio, read.bytes.size());
        std::memcpy(_audio->data(), read.bytes.data(), read.bytes.size());
        return _audio;
    }
    Refuse();
}

Buffer HostedInput::ReadMediaFileImage(std::int32_t frame, Yuy2ScaleType yuy2Scale) {
    // Every frame is of the size of the description the caller holds.
    if (!_info) return nullptr;
    const std::int32_t width = _info->InputImageWidth();
    const std::int32_t height = _info->InputImageHeight();
    // Width x height fits 64 bits whatever the host said; x 4 may not.
    const std::int64_t pixels = std::int64_t{width} * height;
    if (width <= 0 || height <= 0 || pixels > INT32_MAX / 4) return nullptr;
    const std::int64_t output = pixels * 4;
    BodyWriter request;
    request.Put(frame).Put(yuy2Scale);
    bridge::PutCallerProcessor(request, platform::CurrentProcessor());
    bridge::HostConnection::RequestLaneHold hold;
    if (!HoldConnection(hold)) return nullptr;
    std::uint64_t room = std::max<std::uint64_t>(static_cast<std::uint64_t>(output), _rawImageBytes);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!EnsureSection(room)) return nullptr;
        Message answer;
        if (!Call(MessageKind::InputReadImage, request, answer)) return nullptr;
        const ReadAnswer read =
            CheckImageAnswer(answer.status, answer.body, _connection->SectionData(), width, height, room);
        if (read.verdict == ReadVerdict::NeedRoom && attempt == 0) {
            // The plug-in's frame needs a larger section.
            room = _rawImageBytes = read.room;
            continue;
        }
        if (read.verdict == ReadVerdict::Nothing) return nullptr;
        if (read.verdict != ReadVerdict::Frame) break;
        Grow(_image, static_cast<std::size_t>(output));
        if (read.form == bridge::FrameForm::Converted) {
            std::memcpy(_image->data(), read.bytes.data(), read.bytes.size());
            return _image;
        }
        // The decoded picture stays at the section's front, where the next
        // decode builds on it.
        if (read.form == bridge::FrameForm::Decoded) _pictureBytes = read.bytes.size();
        // Converted straight out of the section into the object's buffer;
        // refused conversions write nothing, as in process (the row order
        // and the 24- and 16-bit forms of a decoded picture included).
        if (!ConvertRawFrame(read.raw, read.bytes, *_image, yuy2Scale)) return nullptr;
        return _image;
    }
    Refuse();
}

Buffer HostedInput::ReadMediaFileAudio(std::int32_t start, std::int32_t length) {
    BodyWriter request;
    request.Put(start).Put(length);
    bridge::PutCallerProcessor(request, platform::CurrentProcessor());
    return ReadAudio(request, static_cast<std::uint64_t>(length) * 4);
}

}  // namespace kestrom::aviutl::plugins::input
