// The fake host's connection, and its answers to input requests.

#include "bridge/fake_host.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridge/input_messages.hpp"
#include "platform/private_pipe.hpp"

namespace kestrom::aviutl::plugins::testing {

using namespace kestrom::aviutl::plugins::bridge;

namespace {

// Connects a test's host process to the library and answers its input requests, soundly or wrongly
// as the current mode says. WinMain opens the pipe, and Run takes the section and the mailbox
// handles from the first message on it; after the greeting, requests and answers go through the
// mailbox. Serve handles Quit and section changes itself and passes other requests to ServeInput
// or ServeOutput. For input, InputOpen takes the mode from the file's name and keeps the file's
// description, so it must come before the reads and the close that depend on them. Map replaces
// the section and its size, from which the read answers work out their bounds.
HANDLE HandleValue(std::uint64_t value) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)); }

// The name is the third entry of the command line, the program itself being the first. It is empty
// when there are fewer entries or the split fails.
std::wstring PipeName() {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::wstring name = arguments && count >= 3 ? arguments[2] : L"";
    // The array and its strings are one block, so the name has to be copied out before this call.
    if (arguments) ::LocalFree(arguments);
    return name;
}

}  // namespace

// Exit status 4 means that no first message came, 5 that the section could not be mapped. A Quit
// and a failed wait on the mailbox both end in 0.
int FakeHost::Run() {
    Message request;
    if (_channel.Receive(request, kWaits) != ChannelOutcome::Done) return 4;
    BodyReader hello(request.body);
    // The body has no field names, so the order of these reads is the format: section, size, a
    // value this host skips, then the three mailbox handles. Handles travel as 64 bits whatever
    // the bitness of this process.
    const auto section = hello.Get<std::uint64_t>();
    const auto size = hello.Get<std::uint64_t>();
    hello.Get<std::uint64_t>();
    const auto mailbox = hello.Get<std::uint64_t>();
    const auto toHost = hello.Get<std::uint64_t>();
    const auto toCaller = hello.Get<std::uint64_t>();
    _mailbox = Mailbox::Open(HandleValue(mailbox), HandleValue(toHost), HandleValue(toCaller));
    if (!Map(section, size)) return 5;
    BodyWriter greeting;
    // 32 or 64, the bitness of this process. The greeting is sent only once the section is mapped,
    // and still over the channel.
    greeting.Put<std::uint32_t>(sizeof(void*) * 8);
    _channel.Send(MessageKind::Hello, AnswerStatus::Ok, greeting.Bytes(), kWaits);
    while (_mailbox.Receive(request, kWaits) == ChannelOutcome::Done) {
        if (!Serve(request)) return 0;
    }
    return 0;
}

// Cuts the program's path after its last backslash: C:\t\fake_host.exe and "quit" give
// C:\t\fake-mark-quit. The test builds the same path itself, so the two must change together.
std::wstring FakeHost::MarkPath(const wchar_t* what) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return folder + L"fake-mark-" + what;
}

// Maps into a local first, so a failure leaves the old section and its size in use together. The
// size counts the whole section, including the control part that SectionData leaves out.
bool FakeHost::Map(std::uint64_t handle, std::uint64_t size) {
    platform::SharedSection mapped = platform::SharedSection::Map(HandleValue(handle), size);
    if (!mapped) return false;
    _section = std::move(mapped);
    _sectionBytes = size;
    return true;
}

// True means that an answer of the same kind came, not that it was Ok: callers that need success
// look at answer.status themselves.
bool FakeHost::Callback(MessageKind kind, const BodyWriter& body, Message& answer) {
    if (_mailbox.Send(kind, AnswerStatus::Ok, body.Bytes(), kWaits) != ChannelOutcome::Done) return false;
    if (_mailbox.Receive(answer, kWaits) != ChannelOutcome::Done || answer.kind != kind) return false;
    if ((kind != MessageKind::CallbackImage && kind != MessageKind::CallbackAudio) || answer.status != AnswerStatus::Ok)
        return true;
    // A frame's or audio's answer may hand over a new section: mapped (but
    // in mode nomap) and said so before anything else.
    BodyReader change(answer.body);
    if (!change.GetBool()) return true;
    const auto handle = change.Get<std::uint64_t>();
    const auto size = change.Get<std::uint64_t>();
    // Testing the mode before Map keeps the old section in place in mode nomap.
    const bool mapped = !change.Failed() && !Is(L"nomap") && Map(handle, size);
    Message confirmed;
    // Sent after a failed mapping too, so that the caller's side learns of it. The reply goes into
    // a message of its own because the callback's answer is still read afterwards.
    if (_mailbox.Send(MessageKind::SectionMapped, mapped ? AnswerStatus::Ok : AnswerStatus::Refused, {}, kWaits) !=
            ChannelOutcome::Done ||
        _mailbox.Receive(confirmed, kWaits) != ChannelOutcome::Done || confirmed.kind != MessageKind::SectionMapped)
        return false;
    return mapped;
}

// The time is looked at only between two exchanges, so the last one may run past the limit.
bool FakeHost::FloodLog(DWORD milliseconds) {
    BodyWriter line;
    line.Put<std::int32_t>(0).PutText(L"flood");
    Message answer;
    for (const ULONGLONG start = ::GetTickCount64(); ::GetTickCount64() - start < milliseconds;) {
        if (!Callback(MessageKind::HostLog, line, answer)) return false;
    }
    return true;
}

// False ends Run's loop: after a Quit, or when a callback made during a read got no proper answer.
bool FakeHost::Serve(const Message& request) {
    BodyWriter body;
    switch (request.kind) {
        case MessageKind::Quit:
            // Read as a request, where it belongs: the test looks for the mark.
            if (Is(L"logatquit")) ::CloseHandle(::CreateFileW(MarkPath(L"quit").c_str(), GENERIC_WRITE, 0, nullptr,
                                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            // Answered before the loop ends, as the process exits soon after.
            Answer(request.kind, body);
            return false;
        case MessageKind::SectionChanged: {
            BodyReader reader(request.body);
            const auto handle = reader.Get<std::uint64_t>();
            const auto size = reader.Get<std::uint64_t>();
            const bool mapped = !Is(L"nomap") && Map(handle, size);
            Answer(request.kind, body, mapped ? AnswerStatus::Ok : AnswerStatus::Refused);
            return true;
        }
        default: break;
    }
    const auto kind = static_cast<std::uint16_t>(request.kind);
    // Kinds 32 to 47 are output requests. Others, 48 and above included, go to ServeInput, whose
    // default answers those it does not know.
    return kind >= 32 && kind < 48 ? ServeOutput(request) : ServeInput(request);
}

bool FakeHost::ServeInput(const Message& request) {
    BodyWriter body;
    switch (request.kind) {
        case MessageKind::InputLoad: {
            BodyReader reader(request.body);
            const std::wstring path = reader.GetText();
            // No media file is open at load time, so this one case is chosen by the plug-in's path
            // instead of the mode.
            const bool badFailure = path.find(L"badfailure") != std::wstring::npos;
            body.Put<std::uint32_t>(badFailure ? 99 : 0).Put<std::uint32_t>(0).Put<std::uint32_t>(0);
            body.Put(InputFlags::Video | InputFlags::Audio).PutText(L"Fake").PutText(L"Fake|*.tst").PutText(L"Fake 1");
            Answer(request.kind, body);
            return true;
        }
        case MessageKind::InputOpen: {
            BodyReader reader(request.body);
            const std::wstring path = reader.GetText();
            const std::size_t at = path.find(L"fake-");
            // Drops the 5 characters of "fake-" and the 4 of ".tst": "fake-bigbytes.tst" has 17,
            // which leaves the 8 of "bigbytes". The extension must have three letters, and the
            // first "fake-" in the path counts, folders included.
            _mode = at == std::wstring::npos ? L"" : path.substr(at + 5, path.size() - at - 9);
            if (Is(L"badstate")) {
                body.PutBool(true).PutBool(true).Put<std::int32_t>(3);  // the description stops short
                Answer(request.kind, body);
                return true;
            }
            MediaState state;
            // 100000 x 100000 x 4 is 40,000,000,000 bytes, beyond 32 bits; the ordinary 64 x 48
            // picture takes 12,288.
            const bool huge = Is(L"hugeframe");
            state.info = MediaValues{InputMediaFlags::Video | InputMediaFlags::Audio, huge ? 100000 : 64,
                                     huge ? 100000 : 48, 30, 1, 10, 16000};
            state.path = path;
            // Kept for InputClose, which describes the file again from this copy.
            _opened = state;
            body.PutBool(true);
            PutMediaState(body, state);
            Answer(request.kind, body);
            return true;
        }
        case MessageKind::InputClose: {
            // "Not closed", and the file as it is now: as it was, of
            // another size, or another file.
            MediaState state = _opened;
            // In mode closekept neither change below applies, so the description goes back exactly
            // as it was opened. Outside these three modes the close succeeds with an empty state.
            const bool refused = Is(L"closekept") || Is(L"closeother") || Is(L"closeforeign");
            if (Is(L"closeother")) state.info->width = 16, state.info->height = 4;
            else if (Is(L"closeforeign")) state.path = L"another.tst";
            else if (!refused) state = {};
            body.PutBool(!refused);
            PutMediaState(body, state);
            Answer(request.kind, body);
            return true;
        }
        case MessageKind::InputReadImage:
        case MessageKind::InputReadAudio: {
            // The room behind the control part. The modes that go just past the end are built from
            // it, so they follow the section when it changes size.
            const std::uint64_t data = _sectionBytes - kSectionDataOffset;
            const std::uint64_t frame = 64 * 48 * 4;
            // The raw form: the caller converts what the description says.
            const auto raw = [&](std::uint32_t kind, std::int32_t width, std::uint64_t bytes, std::uint32_t dib,
                                 std::size_t palette) {
                // Only the description is written; the section's bytes stay as they are. The
                // height is fixed at 48, so a mode can be wrong in width, size, kind, format or
                // palette.
                body.Put(FrameForm::Raw).Put<std::uint64_t>(bytes).Put(kind).Put(width).Put<std::int32_t>(48);
                body.PutBool(true).Put(dib).PutBytes(std::vector<std::uint8_t>(palette));
            };
            constexpr std::uint32_t kDib = 1, kYuy2 = 4, kRgb24 = 0x21808;
            // The decoded form: a decompressor's picture the caller converts.
            const auto decoded = [&](std::int32_t width, std::uint64_t bytes, bool topDown, std::uint32_t dib) {
                body.Put(FrameForm::Decoded).Put<std::uint64_t>(bytes).Put(width).Put<std::int32_t>(48);
                body.PutBool(topDown).Put(dib);
            };
            constexpr std::uint32_t kArgb32 = 0x26200A, kRgb565 = 0x21006;
            // Matches the prefix only at the start of the mode. Audio reads in these modes go on
            // to the ordinary answer at the end.
            if (request.kind == MessageKind::InputReadImage && _mode.rfind(L"decoded", 0) == 0) {
                // Each byte holds its offset modulo 256, which lets the test prove where a pixel
                // came from: offset 64 * 4 + 2 = 258 holds 2.
                for (std::size_t i = 0; i < 64 * 48 * 4 && i < data; ++i) SectionData()[i] = std::uint8_t(i);
                if (Is(L"decodedfine")) decoded(64, frame, true, kArgb32);
                else if (Is(L"decodedbottomup24")) decoded(64, 64 * 3 * 48, false, 0x21808);
                else if (Is(L"decodedtopdown24")) decoded(64, 64 * 3 * 48, true, 0x21808);
                else if (Is(L"decodedrgb565")) decoded(64, 64 * 2 * 48, false, kRgb565);
                else if (Is(L"decodedbadform")) decoded(64, frame, true, 12345);
                else if (Is(L"decodedwrongbytes")) decoded(64, frame, false, 0x21808);
                else if (Is(L"decodedotherwidth")) decoded(65, 65 * 4 * 48, true, kArgb32);
                else if (Is(L"decodedbeyond")) decoded(64, data + 4096, true, kArgb32);
                else if (Is(L"decodedshort")) body.Put(FrameForm::Decoded).Put<std::uint64_t>(frame).Put<std::int32_t>(64);
                Answer(request.kind, body);
                return true;
            }
            const bool audio = request.kind == MessageKind::InputReadAudio;
            if (audio && _mode.rfind(L"audio", 0) == 0) {
                // Audio behind a decoded picture, at the offset the answer names.
                if (Is(L"audiofine")) body.PutBool(true).Put<std::uint64_t>(400).Put<std::uint64_t>(data - 400);
                else if (Is(L"audiobeyond")) body.PutBool(true).Put<std::uint64_t>(400).Put<std::uint64_t>(data - 399);
                else if (Is(L"audiohugeoffset")) body.PutBool(true).Put<std::uint64_t>(400).Put(~std::uint64_t{0} - 100);
                Answer(request.kind, body);
                return true;
            }
            if (request.kind == MessageKind::InputReadImage && _mode.rfind(L"raw", 0) == 0) {
                if (Is(L"rawfine")) raw(kYuy2, 64, 64 * 2 * 48, 0, 0);
                else if (Is(L"rawbadkind")) raw(99, 64, 64 * 2 * 48, 0, 0);
                else if (Is(L"rawotherwidth")) raw(kYuy2, 65, 65 * 2 * 48, 0, 0);
                else if (Is(L"rawbigpalette")) raw(kDib, 64, 64 * 3 * 48, kRgb24, 2048);
                else if (Is(L"rawbaddib")) raw(kDib, 64, 64 * 3 * 48, 12345, 0);
                else if (Is(L"rawfewbytes")) raw(kYuy2, 64, 10, 0, 0);
                else if (Is(L"rawbeyond")) raw(kYuy2, 64, data + 4096, 0, 0);
                Answer(request.kind, body);
                return true;
            }
            // Mode failurebody does not begin with "failed" and is answered further down.
            if (_mode.rfind(L"failed", 0) == 0) {
                // An error of each kind the host's side can describe: the
                // caller's side raises its own error for a plug-in's failure.
                const std::uint32_t kinds[] = {1, 2, 3, 4, 6};
                const wchar_t* names[] = {L"failedargument", L"failedargnull", L"failedrange", L"failedinvalid",
                                          L"failedmemory"};
                for (std::size_t i = 0; i < std::size(kinds); ++i) {
                    // The two arrays pair up by index, and at most one name matches. The last,
                    // failedmemory, sends an empty text, for which the test expects the plug-in's
                    // name as the message.
                    if (Is(names[i])) body.Put(kinds[i]).PutText(i == 4 ? L"" : L"from the host").PutText(L"frame");
                }
                body.Put<std::int64_t>(-1);
                Answer(request.kind, body, AnswerStatus::Failed);
                return true;
            }
            if (Is(L"refusedbound") || Is(L"refusedaudio")) {
                // One byte more than the largest frame of the file (8 bytes a
                // pixel), or 4 GiB for audio.
                body.Put<std::uint64_t>(audio ? std::uint64_t{1} << 32 : 64 * 8 * 48 + 1);
                Answer(request.kind, body, AnswerStatus::Refused);
                return true;
            }
            if (audio && (Is(L"shrink") || Is(L"nomap"))) {
                // Exactly the audio asked for, the section's size in its
                // first bytes.
                BodyReader asked(request.body);
                asked.Get<std::int32_t>();
                // Four bytes for each sample frame asked for: 1,000,000 make 4,000,000 bytes. When
                // that exceeds the room, the refusal carries the size needed, and a larger section
                // can arrive as SectionChanged.
                const std::uint64_t bytes = std::uint64_t(asked.Get<std::int32_t>()) * 4;
                if (bytes > data) {
                    body.Put<std::uint64_t>(bytes);
                    Answer(request.kind, body, AnswerStatus::Refused);
                    return true;
                }
                // The whole section's size, control part included: the test expects exactly 1 <<
                // 20 again after a small read.
                std::memcpy(SectionData().data(), &_sectionBytes, sizeof _sectionBytes);
                body.PutBool(true).Put<std::uint64_t>(bytes).Put<std::uint64_t>(0);
                Answer(request.kind, body);
                return true;
            }
            if (Is(L"logatquit")) {
                // The plug-in logs from the thread of a call the caller's side
                // gave up on: the answer to the log line comes first, the Quit
                // after the read's answer.
                ::Sleep(800);
                BodyWriter line;
                line.Put<std::int32_t>(0).PutText(L"still reading");
                Message answer;
                if (!Callback(MessageKind::HostLog, line, answer)) return false;
            }
            // Audio answers end with their data offset.
            const auto offset = [&] {
                // Frame answers in this form have no such field, so an extra value would make
                // their body too long.
                if (audio) body.Put<std::uint64_t>(0);
            };
            if (Is(L"bigbytes")) {
                body.PutBool(true).Put<std::uint64_t>(data + 1);
                offset();
            } else if (Is(L"hugebytes")) {
                body.PutBool(true).Put<std::uint64_t>(std::uint64_t{1} << 60);
                offset();
            }
            else if (Is(L"shortbytes")) body.PutBool(true).Put<std::uint64_t>(frame - 1);
            else if (Is(L"shortbody")) body.PutBool(true);
            else if (Is(L"refusedhuge")) {
                body.Put<std::uint64_t>(std::uint64_t{1} << 40);
                Answer(request.kind, body, AnswerStatus::Refused);
                return true;
            } else if (Is(L"badkind")) {
                body.PutBool(true).Put<std::uint64_t>(frame);
                // The body is that of a sound frame; the kind alone is wrong.
                Answer(MessageKind::Ping, body);
                return true;
            } else if (Is(L"badmagic")) {
                // A header claiming a body larger than any allowed.
                _mailbox.SendHeader(MessageHeader{kMessageMagic, kProtocolVersion,
                                                  static_cast<std::uint16_t>(request.kind), 0, kMaxBodyBytes * 2},
                                    {});
                return true;
            } else if (Is(L"silent")) {
                ::Sleep(INFINITE);
            } else if (Is(L"logflood") && FloodLog(10000)) {
                // Log lines are no answer: a sound frame after the call's
                // time limit comes too late.
                body.PutBool(true).Put<std::uint64_t>(audio ? 400 : frame);
                offset();
            } else if (Is(L"failurebody")) {
                body.Put<std::uint32_t>(12345);  // an error description that stops short
                Answer(request.kind, body, AnswerStatus::Failed);
                return true;
            } else {
                // The ordinary answer, also for modes that misbehave only in another request. The
                // image branch gives the 12,288 bytes of a 64 x 48 frame, the audio branch 400
                // bytes at offset 0.
                body.PutBool(true).Put<std::uint64_t>(request.kind == MessageKind::InputReadImage ? frame : 400);
                offset();
            }
            Answer(request.kind, body);
            return true;
        }
        default:
            // Requests without a case of their own get a plain "false", and the host keeps
            // serving.
            body.PutBool(false);
            Answer(request.kind, body);
            return true;
    }
}

}  // namespace kestrom::aviutl::plugins::testing

// Exit status 3 means that the pipe could not be opened; the others come from Run.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace kestrom::aviutl::plugins;
    platform::PipeEnd pipe = platform::OpenPrivatePipe(testing::PipeName());
    if (!pipe) return 3;
    return testing::FakeHost(bridge::Channel(std::move(pipe))).Run();
}
