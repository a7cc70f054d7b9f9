/*
 * Passes messages between two processes through a shared section with one slot per direction. A
 * sender copies header and body into its outgoing slot, then advances that slot's sequence number;
 * Receive waits until the number in its incoming slot differs from the last one it read, then
 * copies the message out. Slot 1 also carries counters that are read without a message. Sending
 * does not check that the previous message was read, so both sides must keep to their turns.
 */
#include "bridge/mailbox.hpp"

#include <cstring>
#include <new>

namespace kestrom::aviutl::plugins::bridge {

namespace {

// How long a reader watches the sequence number before it sleeps: longer
// than a frame read in the host, shorter than anything a person notices.
constexpr ULONGLONG kWatchMilliseconds = 3;

// Auto-reset and initially unset: a wait that returns for the event also consumes its signal.
platform::KernelHandle NewEvent() noexcept { return platform::KernelHandle(::CreateEventW(nullptr, FALSE, FALSE, nullptr)); }

}  // namespace

Mailbox::Mailbox(platform::SharedSection section, platform::KernelHandle toHost, platform::KernelHandle toCaller,
                 MailboxSide side) noexcept
    : _section(std::move(section)), _side(side) {
    _events[0] = std::move(toHost);
    _events[1] = std::move(toCaller);
    // One missing part empties the whole mailbox, so testing the section alone is enough
    // everywhere else.
    if (!_events[0] || !_events[1] || !_section || _section.Size() < kMailboxBytes) _section.Reset();
    // Counting goes on from where the slots stand; a message stored before this point counts as
    // already read.
    if (_section) _seen = Slot(Incoming()).sequence.load(std::memory_order_acquire);
    if (_section) _sent = Slot(Outgoing()).sequence.load(std::memory_order_acquire);
}

Mailbox Mailbox::Create() noexcept {
    platform::SharedSection section = platform::SharedSection::Create(kMailboxBytes);
    if (!section) return Mailbox();
    // The slots' counters live in the fresh, zero-filled section.
    new (section.Data()) MailboxSlot{};
    // The offset has to match the one Slot(1) computes.
    new (section.Data() + sizeof(MailboxSlot) + kSlotBytes) MailboxSlot{};
    return Mailbox(std::move(section), NewEvent(), NewEvent(), MailboxSide::Caller);
}

Mailbox Mailbox::Open(HANDLE section, HANDLE toHost, HANDLE toCaller) noexcept {
    // Both handles are wrapped before the mapping is tried, so the early return leaves neither
    // without an owner.
    platform::KernelHandle host(toHost);
    platform::KernelHandle caller(toCaller);
    platform::SharedSection mapped = platform::SharedSection::Map(section, kMailboxBytes);
    if (!mapped) return Mailbox();
    return Mailbox(std::move(mapped), std::move(host), std::move(caller), MailboxSide::Host);
}

void Mailbox::NoteOutputCallReturned() noexcept {
    // Release pairs with the acquire load in OutputCallsReturned: whoever sees the new count also
    // sees what this thread wrote before it.
    Slot(1).outputCallsReturned.fetch_add(1, std::memory_order_release);
}

std::uint32_t Mailbox::OutputCallsReturned() const noexcept {
    return Slot(1).outputCallsReturned.load(std::memory_order_acquire);
}

// Relaxed is enough because the count orders no other data; HostLiveness only compares it for
// change, so wrapping does no harm.
void Mailbox::Beat() const noexcept { Slot(1).heartbeat.fetch_add(1, std::memory_order_relaxed); }

std::uint32_t Mailbox::Heartbeat() const noexcept { return Slot(1).heartbeat.load(std::memory_order_relaxed); }

MailboxSlot& Mailbox::Slot(int index) const noexcept {
    // With a 64-byte slot head, a 16-byte header and 1048576 body bytes, slot 1 starts at offset
    // 1048656.
    return *reinterpret_cast<MailboxSlot*>(_section.Data() + index * (sizeof(MailboxSlot) + kSlotBytes));
}

std::uint8_t* Mailbox::SlotBytes(int index) const noexcept {
    return _section.Data() + index * (sizeof(MailboxSlot) + kSlotBytes) + sizeof(MailboxSlot);
}

ChannelOutcome Mailbox::SendHeader(const MessageHeader& header, std::span<const std::uint8_t> body) noexcept {
    if (!_section) return ChannelOutcome::Failed;
    // Checks the span's real size, not header.bodyBytes, which may say something else when the
    // caller made the header itself.
    if (body.size() > kMaxBodyBytes) return ChannelOutcome::Malformed;
    const int out = Outgoing();
    std::memcpy(SlotBytes(out), &header, sizeof header);
    if (!body.empty()) std::memcpy(SlotBytes(out) + sizeof header, body.data(), body.size());
    MailboxSlot& slot = Slot(out);
    // Stored after the bytes, so a reader that sees the new number sees the whole message. It must
    // also precede the look at readerSleeping, or a reader could fall asleep between the two and
    // get no event.
    slot.sequence.store(++_sent, std::memory_order_seq_cst);
    // Only a reader that has gone to sleep needs the event (and the Wine
    // server's round trip that comes with it).
    if (slot.readerSleeping.load(std::memory_order_seq_cst) != 0) ::SetEvent(_events[out].get());
    return ChannelOutcome::Done;
}

// The waits go unused because writing to the slot never blocks.
ChannelOutcome Mailbox::Send(MessageKind kind, AnswerStatus status, std::span<const std::uint8_t> body,
                             const platform::PipeWaits& /*waits*/) noexcept {
    const MessageHeader header{kMessageMagic, kProtocolVersion, static_cast<std::uint16_t>(kind),
                               static_cast<std::uint32_t>(status), static_cast<std::uint32_t>(body.size())};
    return SendHeader(header, body);
}

ChannelOutcome Mailbox::WaitForMessage(const platform::PipeWaits& waits) noexcept {
    const int in = Incoming();
    MailboxSlot& slot = Slot(in);
    const auto arrived = [&] { return slot.sequence.load(std::memory_order_acquire) != _seen; };
    // Watching and sleeping share this start: after 3 ms of watching, a limit of 250 leaves 247
    // for the sleep. Even a limit of 0 watches first.
    const ULONGLONG start = ::GetTickCount64();
    for (unsigned spins = 0; !arrived(); ++spins) {
        // The clock is read and the thread yields on one spin in 64; the others only pause the
        // processor.
        if ((spins & 63) == 63) {
            if (::GetTickCount64() - start >= kWatchMilliseconds) break;
            ::SwitchToThread();
        } else {
            YieldProcessor();
        }
    }
    for (;;) {
        if (arrived()) return ChannelOutcome::Done;
        slot.readerSleeping.store(1, std::memory_order_seq_cst);
        // A message written before the flag was seen is caught here; one
        // written after it sets the event.
        if (arrived()) {
            slot.readerSleeping.store(0, std::memory_order_relaxed);
            return ChannelOutcome::Done;
        }
        DWORD limit = INFINITE;
        if (waits.milliseconds != INFINITE) {
            const ULONGLONG spent = ::GetTickCount64() - start;
            if (spent >= waits.milliseconds) {
                slot.readerSleeping.store(0, std::memory_order_relaxed);
                return ChannelOutcome::TimedOut;
            }
            limit = static_cast<DWORD>(waits.milliseconds - spent);
        }
        // The message event comes first because the lowest signalled index is the one reported.
        HANDLE handles[3] = {_events[in].get()};
        DWORD count = 1;
        DWORD peerIndex = MAXDWORD;
        DWORD cancelIndex = MAXDWORD;
        if (waits.peerProcess) handles[peerIndex = count++] = waits.peerProcess;
        if (waits.cancel) handles[cancelIndex = count++] = waits.cancel;
        const DWORD waited = ::WaitForMultipleObjects(count, handles, FALSE, limit);
        slot.readerSleeping.store(0, std::memory_order_relaxed);
        // Looks again instead of returning Done, since the signal may be stale: a message caught
        // right after the flag was set can still have its event set, which then wakes the next
        // wait with nothing new.
        if (waited == WAIT_OBJECT_0) continue;
        // A message wins over a timeout, an ended peer or a cancel, so an answer written just
        // before the host exits is still delivered.
        if (arrived()) return ChannelOutcome::Done;
        if (waited == WAIT_TIMEOUT) return ChannelOutcome::TimedOut;
        if (waited == WAIT_OBJECT_0 + peerIndex) return ChannelOutcome::PeerEnded;
        if (waited == WAIT_OBJECT_0 + cancelIndex) return ChannelOutcome::Cancelled;
        return ChannelOutcome::Failed;
    }
}

ChannelOutcome Mailbox::Receive(Message& message, const platform::PipeWaits& waits) {
    if (!_section) return ChannelOutcome::Failed;
    const ChannelOutcome waited = WaitForMessage(waits);
    if (waited != ChannelOutcome::Done) return waited;
    const int in = Incoming();
    // Marks the message as read before it is checked, so a malformed one is dropped and not met
    // again by the next Receive.
    _seen = Slot(in).sequence.load(std::memory_order_acquire);
    // Copied out first: the peer may write the slot while this side checks.
    MessageHeader header;
    std::memcpy(&header, SlotBytes(in), sizeof header);
    // The size bound must hold before the resize and copy below, as it keeps the copy inside the
    // slot.
    if (header.magic != kMessageMagic || header.version != kProtocolVersion || header.bodyBytes > kMaxBodyBytes)
        return ChannelOutcome::Malformed;
    // Kind and status are cast unchecked; callers must expect values outside the enums.
    message.kind = static_cast<MessageKind>(header.kind);
    message.status = static_cast<AnswerStatus>(header.status);
    message.body.resize(header.bodyBytes);
    if (header.bodyBytes != 0) std::memcpy(message.body.data(), SlotBytes(in) + sizeof header, header.bodyBytes);
    return ChannelOutcome::Done;
}

}  // namespace kestrom::aviutl::plugins::bridge
