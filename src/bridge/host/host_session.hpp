#pragma once

// The host process's side of its one connection: the pipe to the library,
// the section the library created, and the library's process, whose end
// ends this one.

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <span>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/host/heartbeat.hpp"
#include "bridge/mailbox.hpp"
#include "bridge/message_body.hpp"
#include "platform/kernel_handle.hpp"
#include "platform/shared_section.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

class HostSession {
public:
    explicit HostSession(Channel channel) noexcept : _channel(std::move(channel)) {}

    // Takes the library's greeting, starts the heartbeat and answers it.
    // False when it is not one.
    bool Greet();

    // The next request; false when the library is gone or broke the protocol.
    bool Receive(Message& request);
    bool Answer(MessageKind kind, AnswerStatus status, std::span<const std::uint8_t> body);
    bool Answer(MessageKind kind, const BodyWriter& body) { return Answer(kind, AnswerStatus::Ok, body.Bytes()); }
    // Answers the exception being handled as a Failed answer.
    bool AnswerFailure(MessageKind kind);

    // Replaces the section (SectionChanged); false leaves the old one. The
    // first `KeepSectionFront` bytes of the data move into the new one.
    bool ChangeSection(std::span<const std::uint8_t> body);
    // A decoded picture that later reads build on lives at the front of the
    // data; it must outlive a larger section.
    void KeepSectionFront(std::uint64_t bytes) noexcept { _keptFront = bytes; }
    // While `keep` (an output job), a replaced section stays mapped until
    // it ends: the plug-in may still read the frame it got there.
    void KeepReplacedSections(bool keep);
    std::span<std::uint8_t> SectionData() const noexcept;
    const SectionControl* Control() const noexcept {
        return reinterpret_cast<const SectionControl*>(_section.Data());
    }

    // A request of the host's own (a callback) and the library's answer;
    // false when the library is gone. The answer's section change, first in
    // its body, is applied here; `reader` is left after it.
    // Safe from any thread: one exchange at a time.
    bool Call(MessageKind kind, const BodyWriter& body, Message& answer);
    // Sends a plug-in's message to the library (HostLog); false when it
    // could not.
    bool Log(std::int32_t level, const std::wstring& text);
    bool TakeSectionChange(BodyReader& reader);
    // The plug-in's output call has returned (its job may still wait for
    // calls its threads left running): the library sees it at once.
    void NoteOutputCallReturned() noexcept { _mailbox.NoteOutputCallReturned(); }

private:
    platform::PipeWaits Waits() const noexcept { return {INFINITE, _caller.get(), nullptr}; }
    void Replace(platform::SharedSection mapped) noexcept;

    Channel _channel;
    Mailbox _mailbox;
    platform::SharedSection _section;
    std::uint64_t _keptFront = 0;
    bool _keepReplaced = false;
    std::vector<platform::SharedSection> _replaced;
    platform::KernelHandle _caller;
    std::mutex _calls;
    // Last: it stops before the mailbox it beats on goes.
    Heartbeat _heartbeat;
};

}  // namespace kestrom::aviutl::plugins::bridge::host
