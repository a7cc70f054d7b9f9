#include "bridge/host/host_session.hpp"

#include <algorithm>
#include <cstring>

#include "bridge/error_transfer.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

namespace {

// Handles travel as 64-bit numbers whatever the width of either process; a 32-bit build keeps the
// low half.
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
    if (!reader.Complete()) return false;
    _mailbox = Mailbox::Open(HandleValue(mailbox), HandleValue(toHost), HandleValue(toCaller));
    if (!_mailbox) return false;
    _caller.reset(HandleValue(caller));
    _section = platform::SharedSection::Map(HandleValue(section), size);
    if (!_section || size < kSectionDataOffset) return false;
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
    Replace(std::move(mapped));
    return true;
}

void HostSession::Replace(platform::SharedSection mapped) noexcept {
    // Both are at least kSectionDataOffset long (checked before they were mapped).
    if (_keptFront > 0 && _section) {
        const std::span<std::uint8_t> from = SectionData();
        const std::span<std::uint8_t> to = mapped.Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
        const std::uint64_t kept = std::min<std::uint64_t>({_keptFront, from.size(), to.size()});
        std::memcpy(to.data(), from.data(), static_cast<std::size_t>(kept));
    }
    // Room was made for it: every replacement at least doubles the size.
    if (_keepReplaced && _section && _replaced.size() < _replaced.capacity()) _replaced.push_back(std::move(_section));
    _section = std::move(mapped);
}

void HostSession::KeepReplacedSections(bool keep) {
    _keepReplaced = keep;
    if (keep) {
        _replaced.reserve(64);
    } else {
        _replaced.clear();
    }
}

bool HostSession::Call(MessageKind kind, const BodyWriter& body, Message& answer) {
    // Held over both send and receive, so that another thread's callback cannot take this one's
    // answer.
    std::lock_guard lock(_calls);
    if (_mailbox.Send(kind, AnswerStatus::Ok, body.Bytes(), Waits()) != ChannelOutcome::Done) return false;
    return _mailbox.Receive(answer, Waits()) == ChannelOutcome::Done && answer.kind == kind;
}

bool HostSession::Log(std::int32_t level, const std::wstring& text) {
    // Cut to what a message holds.
    constexpr std::size_t kMostCharacters = 64 * 1024;
    BodyWriter body;
    // A text of 70000 characters goes out as its first 65536.
    body.Put(level).PutText(text.size() > kMostCharacters ? text.substr(0, kMostCharacters) : text);
    Message answer;
    return Call(MessageKind::HostLog, body, answer);
}

bool HostSession::TakeSectionChange(BodyReader& reader) {
    if (!reader.GetBool()) return !reader.Failed();
    const auto section = reader.Get<std::uint64_t>();
    const auto size = reader.Get<std::uint64_t>();
    if (reader.Failed() || size < kSectionDataOffset) return false;
    platform::SharedSection mapped = platform::SharedSection::Map(HandleValue(section), size);
    if (!mapped) return false;
    Replace(std::move(mapped));
    return true;
}

std::span<std::uint8_t> HostSession::SectionData() const noexcept {
    return _section.Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
}

}  // namespace kestrom::aviutl::plugins::bridge::host
