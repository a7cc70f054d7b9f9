#pragma once

// A host process that breaks the protocol on purpose: it greets like the
// real one, then answers as a file name says, with sizes and offsets outside
// the section, bodies cut short, answers of the wrong kind or garbage in
// place of a header. Input (fake_host.cpp): the opened file's name,
// "fake-<mode>.tst". Output (fake_output_host.cpp): the plug-in's file name,
// "fake-out-<mode>.auo".

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/input_messages.hpp"
#include "bridge/mailbox.hpp"
#include "bridge/message_body.hpp"
#include "bridge/output_messages.hpp"
#include "platform/shared_section.hpp"

namespace kestrom::aviutl::plugins::testing {

class FakeHost {
public:
    explicit FakeHost(bridge::Channel channel) : _channel(std::move(channel)) {}

    // Greets and serves until the library quits; the exit status.
    int Run();

private:
    static constexpr platform::PipeWaits kWaits{20000, nullptr, nullptr};

    bool Serve(const bridge::Message& request);
    bool ServeInput(const bridge::Message& request);
    bool ServeOutput(const bridge::Message& request);
    // A part of ServeOutput: the output job and its callbacks.
    void RunOutputJob(const bridge::Message& request);
    // Asks for the caller's frame in every format of this host's generation
    // and then for audio, and checks each answer's sizes, offsets and
    // bytes; false at the first that is not what the plug-in would need.
    bool CheckPackedFrames(const bridge::OutputJobValues& values);
    // An answer's section change, mapped; false when it is unsound.
    bool TakeSectionChange(bridge::BodyReader& reader);

    void Answer(bridge::MessageKind kind, const bridge::BodyWriter& body,
                bridge::AnswerStatus status = bridge::AnswerStatus::Ok) {
        _mailbox.Send(kind, status, body.Bytes(), kWaits);
    }
    // A request of the host's own (a callback) and the library's answer;
    // false when the library gave no answer of that kind.
    bool Callback(bridge::MessageKind kind, const bridge::BodyWriter& body, bridge::Message& answer);
    // The plug-in's log lines without a pause, each answered, for
    // `milliseconds`; false when the library stopped answering them.
    bool FloodLog(DWORD milliseconds);
    bool Map(std::uint64_t handle, std::uint64_t size);
    std::span<std::uint8_t> SectionData() const noexcept {
        return _section ? _section.Bytes().subspan(sizeof(bridge::SectionControl)) : std::span<std::uint8_t>();
    }
    bool Is(const wchar_t* mode) const { return _mode == mode; }
    // A file beside the program that tells the test what the fake saw.
    static std::wstring MarkPath(const wchar_t* what);

    bridge::Channel _channel;
    bridge::Mailbox _mailbox;
    platform::SharedSection _section;
    std::uint64_t _sectionBytes = 0;
    std::wstring _mode;
    // Input: the state of the file opened last.
    bridge::MediaState _opened;
    // Output: the configuration bytes the library gave last.
    std::vector<std::uint8_t> _config;
};

}  // namespace kestrom::aviutl::plugins::testing
