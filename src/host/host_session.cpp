#include "host/host_session.hpp"

#include <algorithm>
#include <cstring>

#include "bridge/error_transfer.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

namespace {

HANDLE HandleValue(std::uint64_t value) noexcept {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

}  // namespace

bool HostSession::Greet() {
    Message hello;
    // The library sends its greeting at once after connecting.
    const platform::PipeWaits first{20000, nullptr, nullptr};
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
    if (!*_section || size < kSectionDataOffset) return false;
    _view = _section->Data();
    if (!_heartbeat.Start(_mailbox)) return false;
    BodyWriter answer;
    answer.Put<std::uint32_t>(sizeof(void*) * 8);
    const bool answered = _channel.Send(MessageKind::Hello, AnswerStatus::Ok, answer.Bytes(), Waits()) == ChannelOutcome::Done;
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
    const std::lock_guard lock(_sectionLock);
    ReplaceLocked(_section, _keepReplaced ? &_replaced : nullptr, std::move(mapped));
    _view = _section->Data();
    return true;
}

void HostSession::ReplaceLocked(std::shared_ptr<platform::SharedSection>& current,
                                std::vector<std::shared_ptr<platform::SharedSection>>* replaced,
                                platform::SharedSection mapped) noexcept {
    // Both are at least kSectionDataOffset long (checked before they were mapped).
    if (_keptFront > 0 && current && *current) {
        const std::span<std::uint8_t> from = current->Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
        const std::span<std::uint8_t> to = mapped.Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
        const std::uint64_t kept = std::min<std::uint64_t>({_keptFront, from.size(), to.size()});
        std::memcpy(to.data(), from.data(), static_cast<std::size_t>(kept));
    }
    // Room was made for it: every replacement at least doubles the size.
    if (replaced != nullptr && current && replaced->size() < replaced->capacity())
        replaced->push_back(std::move(current));
    try {
        current = std::make_shared<platform::SharedSection>(std::move(mapped));
    } catch (...) {
        // No memory for the holder: the old section stays.
    }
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

bool HostSession::Call(MessageKind kind, const BodyWriter& body, Message& answer, CallbackLane& lane) {
    lane.calls.fetch_add(1);
    const struct CallEnd {
        std::atomic<int>& calls;
        ~CallEnd() { calls.fetch_sub(1); }
    } callEnd{lane.calls};
    {
        std::unique_lock calls(_calls);
        if (!lane.handedOver.load()) {
            if (_mailbox.Send(kind, AnswerStatus::Ok, body.Bytes(), Waits()) != ChannelOutcome::Done) return false;
            const platform::PipeWaits waits{INFINITE, _caller.get(), _handOver.get()};
            for (;;) {
                const ChannelOutcome got = _mailbox.Receive(answer, waits);
                if (got == ChannelOutcome::Done) return answer.kind == kind;
                if (got != ChannelOutcome::Cancelled) return false;
                if (lane.handedOver.load()) break;
            }
            // Handed over: the answer comes through the leftover mailbox,
            // taken there before another call of the job is sent there, and
            // the library may use the main mailbox once this thread has
            // left it.
            const std::lock_guard leftover(_leftoverCalls);
            _mailbox.LeftoverState().store(kCallbackMoved);
            calls.unlock();
            return _leftovers.Receive(answer, Waits()) == ChannelOutcome::Done && answer.kind == kind;
        }
    }
    const std::lock_guard leftover(_leftoverCalls);
    if (_leftovers.Send(kind, AnswerStatus::Ok, body.Bytes(), Waits()) != ChannelOutcome::Done) return false;
    return _leftovers.Receive(answer, Waits()) == ChannelOutcome::Done && answer.kind == kind;
}

bool HostSession::HandOverLeftovers(CallbackLane& lane) {
    while (lane.calls.load() > 0) {
        if (::WaitForSingleObject(_caller.get(), 0) == WAIT_OBJECT_0) return false;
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
                lane.handedOver.store(true);
            }
            ::SetEvent(_handOver.get());
            // The thread that waits for the answer leaves the main mailbox
            // before this one reads it again.
            while (_mailbox.LeftoverState().load() == kCallbackMoving) {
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
    body.Put(level).PutText(text.size() > kMostCharacters ? text.substr(0, kMostCharacters) : text);
    Message answer;
    return Call(MessageKind::HostLog, body, answer);
}

bool HostSession::TakeSectionChange(BodyReader& reader, CallbackLane& lane) {
    if (!reader.GetBool()) return !reader.Failed();
    const auto section = reader.Get<std::uint64_t>();
    const auto size = reader.Get<std::uint64_t>();
    if (reader.Failed() || size < kSectionDataOffset) return false;
    platform::SharedSection mapped = platform::SharedSection::Map(HandleValue(section), size);
    if (!mapped) return false;
    const std::lock_guard lock(_sectionLock);
    if (lane.handedOver.load()) {
        ReplaceLocked(lane.section, &lane.replaced, std::move(mapped));
    } else {
        ReplaceLocked(_section, _keepReplaced ? &_replaced : nullptr, std::move(mapped));
        _view = _section->Data();
    }
    return true;
}

std::span<std::uint8_t> HostSession::SectionData() const noexcept {
    const std::lock_guard lock(_sectionLock);
    return _section->Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
}

std::span<std::uint8_t> HostSession::SectionData(const CallbackLane& lane) const {
    const std::lock_guard lock(_sectionLock);
    const platform::SharedSection& section = lane.handedOver.load() ? *lane.section : *_section;
    return section.Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
}

}  // namespace kestrom::aviutl::plugins::bridge::host
