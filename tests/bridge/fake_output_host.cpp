// The fake host's answers to output requests, as the plug-in's file name
// ("fake-out-<mode>.auo") says. Every request is searched for the name of a
// configuration file first: the host has no business with that file, and a
// request naming it ends the fake with exit status 77.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "bridge/fake_host.hpp"
#include "bridge/output_messages.hpp"
#include "output/frame_packing.hpp"
#include "pixels/bgr_to_bottom_up.hpp"
#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_pa64.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/pcm16_to_float.hpp"

namespace kestrom::aviutl::plugins::testing {

using namespace kestrom::aviutl::plugins::bridge;

namespace {

bool NamesConfigFile(std::span<const std::uint8_t> body) {
    const std::wstring_view units(reinterpret_cast<const wchar_t*>(body.data()), body.size() / 2);
    // Texts may start at an odd byte: look at both alignments.
    const std::wstring_view shifted(reinterpret_cast<const wchar_t*>(body.data() + (body.empty() ? 0 : 1)),
                                    body.empty() ? 0 : (body.size() - 1) / 2);
    for (const std::wstring_view text : {units, shifted}) {
        if (text.find(L"auoconf") != std::wstring_view::npos || text.find(L"auo2conf") != std::wstring_view::npos)
            return true;
    }
    return false;
}

}  // namespace

bool FakeHost::ServeOutput(const Message& request) {
    if (NamesConfigFile(request.body)) ::ExitProcess(77);
    BodyReader reader(request.body);
    BodyWriter body;
    switch (request.kind) {
        case MessageKind::OutputLoad: {
            reader.GetText();
            const std::wstring fileName = reader.GetText();
            const std::size_t at = fileName.find(L"fake-out-");
            const std::size_t dot = fileName.rfind(L'.');
            _mode = at == std::wstring::npos || dot == std::wstring::npos || dot < at + 9
                        ? L""
                        : fileName.substr(at + 9, dot - at - 9);
            break;
        }
        case MessageKind::OutputDescribe:
            body.Put(OutputFlags::Video | OutputFlags::Audio).PutText(L"Fake Output").PutText(L"Fake|*.txt");
            if (Is(L"describecut")) break;
            // A dialog, no summary, and stored configuration in both generations.
            body.PutText(L"Fake Output 1").PutBool(true).PutBool(false).PutBool(true);
            break;
        case MessageKind::OutputShowConfig: body.PutBool(true); break;
        case MessageKind::OutputCanSetConfig:
            if (Is(L"cfgkind")) {
                body.PutBool(true);
                Answer(MessageKind::OutputGetConfig, body);
                return true;
            }
            body.PutBool(true);
            break;
        case MessageKind::OutputSetConfig: {
            const auto size = reader.Get<std::uint64_t>();
            if (size > SectionData().size()) {
                Answer(request.kind, body, AnswerStatus::Refused);
                return true;
            }
            _config.assign(SectionData().begin(), SectionData().begin() + static_cast<std::ptrdiff_t>(size));
            body.PutBool(true);
            break;
        }
        case MessageKind::OutputGetConfig: {
            if (_config.empty()) {
                const std::string_view given = "fake settings";
                _config.assign(given.begin(), given.end());
            }
            const std::uint64_t size = _config.size();
            if (Is(L"cfghuge")) body.PutBool(true).Put<std::uint64_t>(std::uint64_t{1} << 40);
            else if (Is(L"cfgbeyondint")) body.PutBool(true).Put<std::uint64_t>(std::uint64_t{INT_MAX} + 1);
            else if (Is(L"cfgbound")) body.PutBool(true).Put<std::uint64_t>((std::uint64_t{64} << 20) + 1);
            else if (Is(L"cfgzero")) body.PutBool(true).Put<std::uint64_t>(0);
            else if (Is(L"cfgnothing")) body.PutBool(false).Put<std::uint64_t>(5);
            else if (Is(L"cfgcut")) body.PutBool(true);
            else body.PutBool(true).Put<std::uint64_t>(size);
            break;
        }
        case MessageKind::OutputGetConfigBytes: {
            const std::span<std::uint8_t> data = SectionData();
            if (_config.size() <= data.size()) std::copy(_config.begin(), _config.end(), data.begin());
            if (Is(L"cfgshort")) body.Put<std::uint64_t>(_config.size() - 1);
            else if (Is(L"cfgbeyond")) body.Put<std::uint64_t>(data.size() + 1);
            else body.Put<std::uint64_t>(_config.size());
            break;
        }
        case MessageKind::OutputExecute: RunOutputJob(request); return true;
        default: break;  // OutputUnload, and the rest: answered empty
    }
    Answer(request.kind, body);
    return true;
}

bool FakeHost::TakeSectionChange(BodyReader& reader) {
    // Mapped already, as Callback took the answer.
    if (!reader.GetBool()) return !reader.Failed();
    reader.Get<std::uint64_t>();
    reader.Get<std::uint64_t>();
    return !reader.Failed();
}

bool FakeHost::CheckPackedFrames(const OutputJobValues& values) {
    // The caller's frame (the output tests' Recorder: every byte 9) in each
    // format, as the in-process kernels make it.
    const std::int32_t w = values.width, h = values.height;
    const std::vector<std::uint8_t> source(static_cast<std::size_t>(kernels::BgrStride(w)) * h, 9);
    const auto expected = [&](output::FrameFormat format) {
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(output::PackedFrameBytes(format, w, h, values.frameSize)));
        switch (format) {
            case output::FrameFormat::Bgr: kernels::BgrToBottomUpBgrReference(source, packed, w, h); break;
            case output::FrameFormat::Yuy2:
                kernels::BgrToYuy2Reference(source, packed, w, h,
                                            kernels::ToYuy2Range(static_cast<std::int32_t>(values.yuy2Scale)),
                                            kernels::ToYuy2Chroma(static_cast<std::int32_t>(values.yuy2UV)));
                break;
            case output::FrameFormat::Yc48: kernels::BgrToYc48Reference(source, packed, w, h); break;
            case output::FrameFormat::Pa64: kernels::BgrToPa64Reference(source, packed, w, h); break;
            case output::FrameFormat::Hf64: kernels::BgrToHf64Reference(source, packed, w, h); break;
        }
        return packed;
    };
    const auto inSection = [&](std::uint64_t offset, std::uint64_t bytes) {
        const std::span<std::uint8_t> data = SectionData();
        if (offset > data.size() || bytes > data.size() - offset) return std::vector<std::uint8_t>{};
        return std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                         data.begin() + static_cast<std::ptrdiff_t>(offset + bytes));
    };
    Message answer;
    const int formats = sizeof(void*) == 8 ? 5 : 3;
    std::vector<std::uint8_t> last;
    for (int format = 0; format < formats; ++format) {
        BodyWriter ask;
        ask.Put<std::int32_t>(0).Put<std::uint32_t>(static_cast<std::uint32_t>(format));
        if (!Callback(MessageKind::CallbackImage, ask, answer) || answer.status != AnswerStatus::Ok) return false;
        BodyReader reader(answer.body);
        if (!TakeSectionChange(reader)) return false;
        const auto bytes = reader.Get<std::uint64_t>();
        last = expected(static_cast<output::FrameFormat>(format));
        // Exactly the frame the plug-in was told of, at the section's front.
        if (!reader.Complete() || bytes != last.size() || inSection(0, bytes) != last) return false;
    }
    // Audio, counted, as 16-bit PCM (every byte 7: 1,600 sample frames of
    // four bytes) and, in the second generation, as float.
    for (int format = 0; format < (sizeof(void*) == 8 ? 2 : 1); ++format) {
        BodyWriter ask;
        ask.Put<std::int32_t>(0).Put<std::int32_t>(1600).PutBool(true).Put<std::uint32_t>(static_cast<std::uint32_t>(format));
        if (!Callback(MessageKind::CallbackAudio, ask, answer) || answer.status != AnswerStatus::Ok) return false;
        BodyReader reader(answer.body);
        if (!TakeSectionChange(reader)) return false;
        const auto offset = reader.Get<std::uint64_t>();
        const auto bytes = reader.Get<std::uint64_t>();
        const auto sampleFrames = reader.Get<std::int32_t>();
        std::vector<std::uint8_t> expectedAudio(1600 * 4, 7);
        if (format == 1) {
            std::vector<std::uint8_t> floats(expectedAudio.size() * 2);
            kernels::Pcm16ToFloatReference(expectedAudio, floats, 1600 * 2);
            expectedAudio = floats;
        }
        // Behind the largest frame, and the last frame still whole before it.
        if (!reader.Complete() || sampleFrames != 1600 ||
            offset < static_cast<std::uint64_t>(
                         output::LargestFrameRowBytes(w, h, sizeof(void*) == 8)) ||
            inSection(offset, bytes) != expectedAudio || inSection(0, last.size()) != last)
            return false;
    }
    return true;
}

void FakeHost::RunOutputJob(const Message& request) {
    BodyReader reader(request.body);
    const OutputJobValues values = GetJobValues(reader);
    const MessageKind kind = request.kind;
    BodyWriter body;
    Message answer;
    const auto call = [&](MessageKind callback, const BodyWriter& callBody) {
        return Callback(callback, callBody, answer);
    };
    const auto ints = [](std::initializer_list<std::int32_t> values) {
        BodyWriter written;
        for (const std::int32_t v : values) written.Put(v);
        return written;
    };
    // An audio request with its samples counted, as 16-bit PCM.
    const auto audio = [](std::int32_t start, std::int32_t length) {
        BodyWriter written;
        written.Put(start).Put(length).PutBool(true).Put<std::uint32_t>(0);
        return written;
    };
    if (Is(L"fine") || Is(L"oddnumbers")) {
        // Every callback once; the caller's side passes the plug-in's
        // numbers on as they are, as in process.
        const bool odd = Is(L"oddnumbers");
        bool sound = call(MessageKind::CallbackImage, ints({odd ? -1 : 0, 0}));
        sound = sound && call(MessageKind::CallbackImage, ints({odd ? INT_MAX : 1, 1}));
        sound = sound && call(MessageKind::CallbackAudio, audio(odd ? INT_MIN : 0, odd ? -1 : 1600));
        sound = sound && call(MessageKind::CallbackAudio, audio(odd ? INT_MAX : 1600, odd ? INT_MAX : 1600));
        sound = sound && call(MessageKind::CallbackFrameFlags, ints({odd ? INT_MIN : 0}));
        sound = sound && call(MessageKind::CallbackProgress, ints({odd ? -7 : 1, odd ? 0 : values.frameCount}));
        sound = sound && call(MessageKind::CallbackPreview, BodyWriter());
        body.PutBool(sound);
    } else if (Is(L"bigaudio") || Is(L"nomap")) {
        // More audio than the section holds: the answer hands over a larger
        // one, and in mode nomap the host says it could not map it.
        constexpr std::int32_t kLength = 400000;
        bool sound = call(MessageKind::CallbackAudio, audio(0, kLength));
        BodyReader reader(answer.body);
        sound = sound && TakeSectionChange(reader);
        const auto offset = reader.Get<std::uint64_t>();
        const auto bytes = reader.Get<std::uint64_t>();
        const auto sampleFrames = reader.Get<std::int32_t>();
        const std::span<std::uint8_t> data = SectionData();
        sound = sound && reader.Complete() && sampleFrames == kLength && bytes == std::uint64_t{kLength} * 4 &&
                offset <= data.size() && bytes <= data.size() - offset &&
                std::all_of(data.begin() + static_cast<std::ptrdiff_t>(offset),
                            data.begin() + static_cast<std::ptrdiff_t>(offset + bytes),
                            [](std::uint8_t b) { return b == 7; });
        body.PutBool(sound);
    } else if (Is(L"frameformats")) {
        body.PutBool(CheckPackedFrames(values));
    } else if (Is(L"badformat") || Is(L"badaudioformat")) {
        // A format beyond those of the generation this host stands for.
        if (Is(L"badformat")) {
            call(MessageKind::CallbackImage, ints({0, sizeof(void*) == 8 ? 5 : 3}));
        } else {
            BodyWriter ask;
            ask.Put<std::int32_t>(0).Put<std::int32_t>(1600).PutBool(true).Put<std::uint32_t>(sizeof(void*) == 8 ? 2 : 1);
            call(MessageKind::CallbackAudio, ask);
        }
        body.PutBool(true);
    } else if (Is(L"resultcut")) {
    } else if (Is(L"resultrefused")) {
        // Neither carried out nor failed, whatever the body says.
        body.PutBool(true);
        Answer(kind, body, AnswerStatus::Refused);
        return;
    } else if (Is(L"resultlong")) {
        body.PutBool(true).PutBool(true);
    } else if (Is(L"resultkind")) {
        // A message of neither the job's kind nor a callback's.
        body.PutBool(true);
        Answer(MessageKind::OutputDescribe, body);
        _mailbox.Receive(answer, kWaits);
        return;
    } else if (Is(L"failurecut")) {
        body.Put<std::uint32_t>(12345);  // an error description that stops short
        Answer(kind, body, AnswerStatus::Failed);
        return;
    } else if (Is(L"callbackcut") || Is(L"callbacklong") || Is(L"callbackkind") || Is(L"callbackinput")) {
        if (Is(L"callbackcut")) call(MessageKind::CallbackImage, ints({}));
        else if (Is(L"callbacklong")) call(MessageKind::CallbackProgress, ints({1, 2, 3}));
        else if (Is(L"callbackkind")) call(static_cast<MessageKind>(63), ints({0}));
        else call(MessageKind::InputReadImage, ints({0, 0}));
        body.PutBool(true);
    } else if (Is(L"badmagic")) {
        _mailbox.SendHeader(
            MessageHeader{kMessageMagic, kProtocolVersion, static_cast<std::uint16_t>(kind), 0, kMaxBodyBytes * 2}, {});
        return;
    } else if (Is(L"silent")) {
        ::Sleep(INFINITE);
    } else if (Is(L"handoverlie")) {
        // Says, all through a callback, that it hands that callback over
        // (as a host whose plug-in's output call returned meanwhile), and
        // never answers in the leftover mailbox.
        std::atomic<bool> stop{false};
        std::thread liar([&] {
            while (!stop.load()) _mailbox.LeftoverState().store(kCallbackMoving);
        });
        call(MessageKind::CallbackProgress, ints({1, 2}));
        stop = true;
        liar.join();
        body.PutBool(true);
    } else if (Is(L"flood")) {
        // Callbacks without a pause, never the answer: an end from another
        // thread must still end it.
        for (std::int32_t i = 0; call(MessageKind::CallbackProgress, ints({i, 1})); ++i) {
        }
        return;
    } else if (Is(L"logflood")) {
        // The plug-in's log lines without a pause, for longer than an end
        // from another thread may take, and then the answer.
        body.PutBool(FloodLog(10000));
    } else {
        body.PutBool(true);
    }
    Answer(kind, body);
}

}  // namespace kestrom::aviutl::plugins::testing
