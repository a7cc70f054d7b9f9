/*
 * Carries the host's end of the connection: the greeting goes over the pipe, after which requests,
 * answers and callbacks travel through mailboxes while bulk data lies in a shared section. Greet
 * has to succeed first, since it sets up the mailboxes, the section and the caller's handle that
 * the other methods use. A callback holds _calls for its exchange in the main mailbox or
 * _leftoverCalls for one in the second, and _sectionLock guards which section is current.
 * HandOverLeftovers and a waiting Call move an output job from the first mailbox to the second by
 * a handshake on the shared leftover state.
 */
#include "host/host_session.hpp"

#include <algorithm>
#include <cstring>

#include "bridge/error_transfer.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

namespace {

// Handles travel as 64-bit numbers and are used here as they come, so each must already be valid
// in this process; the step through uintptr_t narrows it to this build's pointer size.
HANDLE HandleValue(std::uint64_t value) noexcept {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

}  // namespace

bool HostSession::Greet() {
    Message hello;
    // The library sends its greeting at once after connecting.
    const platform::PipeWaits first{20000, nullptr, nullptr};
    // The caller's process handle arrives only in this message, so this wait cannot watch that
    // process as Waits() does.
    if (_channel.Receive(hello, first) != ChannelOutcome::Done || hello.kind != MessageKind::Hello) return false;
    BodyReader reader(hello.body);
    const auto section = reader.Get<std::uint64_t>();
    const auto size = reader.Get<std::uint64_t>();
    const auto caller = reader.Get<std::uint64_t>();
    const auto mailbox = reader.Get<std::uint64_t>();
    const auto toHost = reader.Get<std::uint64_t>();
    const auto toCaller = reader.Get<std::uint64_t>();
    const auto leftovers = reader.Get<std::uint64_t>();
    const auto leftToHost = reader.Get<std::uint64_t>();
    const auto leftToCaller = reader.Get<std::uint64_t>();
    if (!reader.Complete() || !_handOver) return false;
    _mailbox = Mailbox::Open(HandleValue(mailbox), HandleValue(toHost), HandleValue(toCaller));
    _leftovers = Mailbox::Open(HandleValue(leftovers), HandleValue(leftToHost), HandleValue(leftToCaller));
    if (!_mailbox || !_leftovers) return false;
    _caller.reset(HandleValue(caller));
    _section = std::make_shared<platform::SharedSection>(platform::SharedSection::Map(HandleValue(section), size));
    // SectionData takes a subspan from kSectionDataOffset on, which a shorter section could not
    // supply.
    if (!*_section || size < kSectionDataOffset) return false;
    _view = _section->Data();
    if (!_heartbeat.Start(_mailbox)) return false;
    BodyWriter answer;
    answer.Put<std::uint32_t>(sizeof(void*) * 8);
    const bool answered = _channel.Send(MessageKind::Hello, AnswerStatus::Ok, answer.Bytes(), Waits()) == ChannelOutcome::Done;
    // The pipe has done its work whether or not the answer got out; Receive and Answer use the
    // mailbox.
    _channel.Close();
    return answered;
}

bool HostSession::Receive(Message& request) { return _mailbox.Receive(request, Waits()) == ChannelOutcome::Done; }

bool HostSession::Answer(MessageKind kind, AnswerStatus status, std::span<const std::uint8_t> body) {
    return _mailbox.Send(kind, status, body, Waits()) == ChannelOutcome::Done;
}

bool HostSession::AnswerFailure(MessageKind kind) {
    return Answer(kind, AnswerStatus::Failed, DescribeCurrentException());
}

bool HostSession::ChangeSection(std::span<const std::uint8_t> body) {
    BodyReader reader(body);
    const auto section = reader.Get<std::uint64_t>();
    const auto size = reader.Get<std::uint64_t>();
    if (!reader.Complete() || size < kSectionDataOffset) return false;
    platform::SharedSection mapped = platform::SharedSection::Map(HandleValue(section), size);
    if (!mapped) return false;
    // Mapping is done before the lock is taken, so threads asking for section data wait only for
    // the swap and the copy of the kept front.
    const std::lock_guard lock(_sectionLock);
    if (!ReplaceLocked(_section, _keepReplaced ? &_replaced : nullptr, std::move(mapped))) return false;
    _view = _section->Data();
    return true;
}

// What can run out of memory comes first and `current` is assigned last, so a failure leaves the
// old section in use. With `replaced` null, the old section loses this reference at the
// assignment.
bool HostSession::ReplaceLocked(std::shared_ptr<platform::SharedSection>& current,
                                std::vector<std::shared_ptr<platform::SharedSection>>* replaced,
                                platform::SharedSection mapped) noexcept {
    std::shared_ptr<platform::SharedSection> fresh;
    try {
        fresh = std::make_shared<platform::SharedSection>(std::move(mapped));
        // A section the plug-in may still read stays mapped until its job
        // ends.
        if (replaced != nullptr && current) replaced->push_back(current);
    } catch (...) {
        // No memory: the old section stays, and the library hears of it.
        return false;
    }
    // Both are at least kSectionDataOffset long (checked before they were mapped).
    if (_keptFront > 0 && current && *current) {
        const std::span<std::uint8_t> from = current->Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
        const std::span<std::uint8_t> to = fresh->Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
        // With 6,000,000 bytes to keep, 8,000,000 in the old data area and 16,000,000 in the new,
        // 6,000,000 are copied; a smaller area on either side would cut the count to its own size.
        const std::uint64_t kept = std::min<std::uint64_t>({_keptFront, from.size(), to.size()});
        std::memcpy(to.data(), from.data(), static_cast<std::size_t>(kept));
    }
    current = std::move(fresh);
    return true;
}

void HostSession::KeepReplacedSections(bool keep) {
    const std::lock_guard lock(_sectionLock);
    _keepReplaced = keep;
    if (keep) {
        _replaced.reserve(64);
    } else {
        _replaced.clear();
    }
}

bool HostSession::Call(MessageKind kind, const BodyWriter& body, Message& answer) {
    std::lock_guard lock(_calls);
    if (_mailbox.Send(kind, AnswerStatus::Ok, body.Bytes(), Waits()) != ChannelOutcome::Done) return false;
    return _mailbox.Receive(answer, Waits()) == ChannelOutcome::Done && answer.kind == kind;
}

bool HostSession::Confirm(Mailbox& mailbox, MessageKind kind, Message& answer, CallbackLane& lane,
                          bool sectionAnswer) {
    if (answer.kind != kind) return false;
    // An answer that is not Ok has no section change to take off, so it passes with its body
    // untouched and the caller must still look at its status.
    if (!sectionAnswer || answer.status != AnswerStatus::Ok) return true;
    return TakeSectionChange(mailbox, answer, lane);
}

bool HostSession::Call(MessageKind kind, const BodyWriter& body, Message& answer, CallbackLane& lane,
                       bool sectionAnswer) {
    // Counted before the lock is taken, so HandOverLeftovers also sees threads that are still
    // queueing for the mailbox.
    lane.calls.fetch_add(1);
    const struct CallEnd {
        std::atomic<int>& calls;
        ~CallEnd() { calls.fetch_sub(1); }
    } callEnd{lane.calls};
    {
        std::unique_lock calls(_calls);
        // Tested under the lock: a thread that queued behind the one whose call was handed over
        // finds the flag set and goes to the leftover mailbox.
        if (!lane.handedOver.load()) {
            if (_mailbox.Send(kind, AnswerStatus::Ok, body.Bytes(), Waits()) != ChannelOutcome::Done) return false;
            const platform::PipeWaits waits{INFINITE, _caller.get(), _handOver.get()};
            for (;;) {
                const ChannelOutcome got = _mailbox.Receive(answer, waits);
                if (got == ChannelOutcome::Done) return Confirm(_mailbox, kind, answer, lane, sectionAnswer);
                if (got != ChannelOutcome::Cancelled) return false;
                // The event belongs to the session, not to one lane, and stays set until a wait
                // consumes it. A wake-up without this lane's flag is therefore not its hand-over,
                // and the wait for the answer goes on.
                if (lane.handedOver.load()) break;
            }
            // Handed over: the answer comes through the leftover mailbox,
            // taken there before another call of the job is sent there, and
            // the library may use the main mailbox once this thread has
            // left it.
            const std::lock_guard leftover(_leftoverCalls);
            // This store releases HandOverLeftovers from its loop, so it must come after this
            // thread's last use of the main mailbox.
            _mailbox.LeftoverState().store(kCallbackMoved);
            calls.unlock();
            return _leftovers.Receive(answer, Waits()) == ChannelOutcome::Done &&
                   Confirm(_leftovers, kind, answer, lane, sectionAnswer);
        }
    }
    const std::lock_guard leftover(_leftoverCalls);
    if (_leftovers.Send(kind, AnswerStatus::Ok, body.Bytes(), Waits()) != ChannelOutcome::Done) return false;
    return _leftovers.Receive(answer, Waits()) == ChannelOutcome::Done &&
           Confirm(_leftovers, kind, answer, lane, sectionAnswer);
}

bool HostSession::HandOverLeftovers(CallbackLane& lane) {
    while (lane.calls.load() > 0) {
        if (::WaitForSingleObject(_caller.get(), 0) == WAIT_OBJECT_0) return false;
        // Set afresh on each turn, because a failed compare_exchange_strong overwrites it with the
        // value it found.
        std::uint32_t served = kCallbackServed;
        if (_mailbox.LeftoverBusy().load() == 0 &&
            _mailbox.LeftoverState().compare_exchange_strong(served, kCallbackMoving)) {
            _mailbox.LeftoverBusy().store(1);
            {
                // The job keeps the sections its frames are in.
                const std::lock_guard lock(_sectionLock);
                lane.section = _section;
                lane.replaced = std::move(_replaced);
                _replaced.clear();
                // Set under the section lock after the lane has its section, so that SectionData
                // and TakeSectionChange find both together. The session still refers to the same
                // section until one side replaces its own.
                lane.handedOver.store(true);
            }
            ::SetEvent(_handOver.get());
            // The thread that waits for the answer leaves the main mailbox
            // before this one reads it again.
            while (_mailbox.LeftoverState().load() == kCallbackMoving) {
                // The one-millisecond wait paces the polling and also ends it when the caller's
                // process is gone.
                if (::WaitForSingleObject(_caller.get(), 1) == WAIT_OBJECT_0) return true;
            }
            return true;
        }
        ::Sleep(1);
    }
    return false;
}

bool HostSession::AnswerLeftover(MessageKind kind, AnswerStatus status, std::span<const std::uint8_t> body) {
    const std::lock_guard leftover(_leftoverCalls);
    return _leftovers.Send(kind, status, body, Waits()) == ChannelOutcome::Done;
}

bool HostSession::Log(std::int32_t level, const std::wstring& text) {
    // Cut to what a message holds.
    constexpr std::size_t kMostCharacters = 64 * 1024;
    BodyWriter body;
    // The limit is 65,536 characters, so a text of 70,000 loses its last 4,464.
    body.Put(level).PutText(text.size() > kMostCharacters ? text.substr(0, kMostCharacters) : text);
    Message answer;
    return Call(MessageKind::HostLog, body, answer);
}

bool HostSession::TakeSectionChange(Mailbox& mailbox, Message& answer, CallbackLane& lane) {
    BodyReader reader(answer.body);
    const bool changed = reader.GetBool();
    std::uint64_t section = 0;
    std::uint64_t size = 0;
    if (changed) {
        section = reader.Get<std::uint64_t>();
        size = reader.Get<std::uint64_t>();
    }
    if (reader.Failed()) return false;
    // The rest of the answer is the callback's own.
    answer.body.erase(answer.body.begin(), answer.body.begin() + (changed ? 17 : 1));
    if (!changed) return true;
    bool mapped = false;
    if (size >= kSectionDataOffset) {
        platform::SharedSection fresh = platform::SharedSection::Map(HandleValue(section), size);
        if (fresh) {
            const std::lock_guard lock(_sectionLock);
            // A handed-over job changes its own section and leaves the session's alone, so
            // requests in the main mailbox keep theirs. Its replaced sections are always kept,
            // whatever _keepReplaced says.
            if (lane.handedOver.load()) {
                mapped = ReplaceLocked(lane.section, &lane.replaced, std::move(fresh));
            } else {
                mapped = ReplaceLocked(_section, _keepReplaced ? &_replaced : nullptr, std::move(fresh));
                _view = _section->Data();
            }
        }
    }
    // Whatever came of it, the library hears it before anything else: it
    // uses the new section only once this side has it.
    Message confirmed;
    if (mailbox.Send(MessageKind::SectionMapped, mapped ? AnswerStatus::Ok : AnswerStatus::Refused, {}, Waits()) !=
        ChannelOutcome::Done)
        return false;
    // The library's reply in kind completes the exchange, even after a refusal, before the mailbox
    // is used for another call.
    if (mailbox.Receive(confirmed, Waits()) != ChannelOutcome::Done || confirmed.kind != MessageKind::SectionMapped)
        return false;
    return mapped;
}

std::span<std::uint8_t> HostSession::SectionData() const noexcept {
    // The lock covers only the choice of section. The span owns nothing, so it must be fetched
    // again after a section change unless replaced sections are being kept.
    const std::lock_guard lock(_sectionLock);
    return _section->Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
}

std::span<std::uint8_t> HostSession::SectionData(const CallbackLane& lane) const {
    const std::lock_guard lock(_sectionLock);
    const platform::SharedSection& section = lane.handedOver.load() ? *lane.section : *_section;
    return section.Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
}

}  // namespace kestrom::aviutl::plugins::bridge::host
