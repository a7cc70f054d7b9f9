#pragma once

// The host process's side of its one connection: the pipe to the library,
// the section the library created, and the library's process, whose end
// ends this one.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <span>
#include <vector>

#include "bridge/channel.hpp"
#include "host/heartbeat.hpp"
#include "bridge/mailbox.hpp"
#include "bridge/message_body.hpp"
#include "platform/kernel_handle.hpp"
#include "platform/shared_section.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

// The way an output job's callbacks reach the library: the main mailbox
// and section, until the job is handed over (its output call returned
// while the library answered one of them); from then on the leftover
// mailbox and the sections the job keeps until it has ended.
struct CallbackLane {
    std::atomic<bool> handedOver{false};
    // Threads inside a call of the job now.
    std::atomic<int> calls{0};
    // Set at the hand-over; guarded by the session's section lock.
    std::shared_ptr<platform::SharedSection> section;
    std::vector<std::shared_ptr<platform::SharedSection>> replaced;
};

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
    // The section data of `lane`'s job: the main one until it was handed over.
    std::span<std::uint8_t> SectionData(const CallbackLane& lane) const;
    const SectionControl* Control() const noexcept { return reinterpret_cast<const SectionControl*>(_view.load()); }

    // A request of the host's own (a callback) and the library's answer;
    // false when the library is gone. The answer's section change, first in
    // its body, is applied here; `reader` is left after it.
    // Safe from any thread: one exchange at a time. `lane` is the job's
    // whose callback it is; one that is handed over while it waits for its
    // answer takes it from the leftover mailbox.
    bool Call(MessageKind kind, const BodyWriter& body, Message& answer);
    // A callback's `answer` with a section change first in its body (frames,
    // audio) has it applied and confirmed (SectionMapped) before the call
    // returns, and the change taken off the body; false also when the
    // section could not be mapped.
    bool Call(MessageKind kind, const BodyWriter& body, Message& answer, CallbackLane& lane,
              bool sectionAnswer = false);
    // Sends a plug-in's message to the library (HostLog); false when it
    // could not.
    bool Log(std::int32_t level, const std::wstring& text);
    // After the plug-in's output call returned: while threads of the
    // plug-in are still inside calls of `lane`'s job, hands the job over as
    // soon as the library serves one of them (and the leftover mailbox is
    // free). False when they all ended first: the job ends as it is.
    bool HandOverLeftovers(CallbackLane& lane);
    // The answer of a handed-over job, once it has ended.
    bool AnswerLeftover(MessageKind kind, AnswerStatus status, std::span<const std::uint8_t> body);
    // The plug-in's output call has returned (its job may still wait for
    // calls its threads left running): the library sees it at once.
    void NoteOutputCallReturned() noexcept { _mailbox.NoteOutputCallReturned(); }

private:
    platform::PipeWaits Waits() const noexcept { return {INFINITE, _caller.get(), nullptr}; }

    // With the section lock held; false (the old one staying) when there
    // was no memory to keep the new one.
    bool ReplaceLocked(std::shared_ptr<platform::SharedSection>& current,
                       std::vector<std::shared_ptr<platform::SharedSection>>* replaced,
                       platform::SharedSection mapped) noexcept;
    // The section change at the front of a callback's answer applied for
    // `lane`'s job, and said so in `mailbox` (the one the answer came in);
    // false when it was unsound, could not be mapped, or the library did not
    // take the confirmation. Called with the lock of that mailbox held.
    bool TakeSectionChange(Mailbox& mailbox, Message& answer, CallbackLane& lane);
    // The first message exchange of a callback in `mailbox` after its answer.
    bool Confirm(Mailbox& mailbox, MessageKind kind, Message& answer, CallbackLane& lane, bool sectionAnswer);

    Channel _channel;
    Mailbox _mailbox;
    Mailbox _leftovers;
    // Set for a thread waiting in a call whose job is handed over.
    platform::KernelHandle _handOver{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    mutable std::mutex _sectionLock;
    std::shared_ptr<platform::SharedSection> _section;
    std::atomic<std::uint8_t*> _view{nullptr};
    std::uint64_t _keptFront = 0;
    bool _keepReplaced = false;
    std::vector<std::shared_ptr<platform::SharedSection>> _replaced;
    platform::KernelHandle _caller;
    std::mutex _calls;
    std::mutex _leftoverCalls;
    // Last: it stops before the mailbox it beats on goes.
    Heartbeat _heartbeat;
};

}  // namespace kestrom::aviutl::plugins::bridge::host
