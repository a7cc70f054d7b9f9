#pragma once

// Messages through shared memory, for the round trips of every call: one
// slot per direction in a small section of its own, a sequence number the
// writer advances after writing, and an event per slot that the writer sets
// only when the reader has gone to sleep on it. A reader waits by watching
// the sequence number for a short while first (a call's answer, or the next
// call of a caller reading frame after frame, usually comes within it), then
// sleeps on the event, the peer process and a cancel event, with a time
// limit. Under Wine every event or pipe operation is a round trip to the
// Wine server; the watching keeps those off the path of a frame read.
//
// Requests and answers alternate in each direction, so a slot is never
// written before its last message was read. The reader copies a message out
// of the slot before it looks at it, so a peer that changes the slot
// meanwhile changes nothing the reader checks.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <span>

#include "bridge/channel.hpp"
#include "bridge/protocol.hpp"
#include "platform/kernel_handle.hpp"
#include "platform/private_pipe.hpp"
#include "platform/shared_section.hpp"

namespace kestrom::aviutl::plugins::bridge {

// Bytes of one slot: a header and the largest body.
inline constexpr std::uint64_t kSlotBytes = sizeof(MessageHeader) + kMaxBodyBytes;

struct MailboxSlot {
    std::atomic<std::uint32_t> sequence;       // advanced by the writer after each message
    std::atomic<std::uint32_t> readerSleeping; // set by the reader before it sleeps on the event
    // The host's slot only: how many of its plug-in's output calls have
    // returned. The section never moves, so any thread of the caller's
    // side reads it, also while a callback that a thread of the plug-in
    // left running is still being answered.
    std::atomic<std::uint32_t> outputCallsReturned;
    // The host's slot only: advanced by a thread of the host's own every
    // kHeartbeatMilliseconds for as long as it runs, whatever its plug-in
    // does. The caller's side counts a host as not answering only once
    // this stands still (host_liveness.hpp), not when one call is long.
    std::atomic<std::uint32_t> heartbeat;
    // The host's slot only: the hand-over of a callback that a thread of
    // the plug-in left running to the leftover mailbox (LeftoverState), and
    // whether that mailbox is in use (1 from the hand-over until the caller's
    // side has read the ended job's result). Both sides write them; the
    // caller's side decides nothing on them alone.
    std::atomic<std::uint32_t> leftoverState;
    std::atomic<std::uint32_t> leftoverBusy;
    std::uint32_t reserved[10];
    // then kSlotBytes of message
};
static_assert(sizeof(MailboxSlot) == 64);
inline constexpr DWORD kHeartbeatMilliseconds = 100;
inline constexpr std::uint64_t kMailboxBytes = 2 * (sizeof(MailboxSlot) + kSlotBytes);

enum class MailboxSide { Caller, Host };

// The states of MailboxSlot::leftoverState.
enum LeftoverState : std::uint32_t {
    kNoCallbackServed = 0,  // the caller's side serves no callback
    kCallbackServed = 1,    // the caller's side serves one (it sets this, and clears it when it answers)
    kCallbackMoving = 2,    // the host's output call returned meanwhile: the answer goes to the leftover
                            // mailbox (the host sets this in place of kCallbackServed)
    kCallbackMoved = 3,     // the host's thread that waits for it has left the main mailbox; the caller's
                            // side may send requests again (the caller's side clears it before)
};

class Mailbox {
public:
    Mailbox() = default;
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;
    Mailbox(Mailbox&&) noexcept = default;
    Mailbox& operator=(Mailbox&&) noexcept = default;

    // The caller's side: a new mailbox and its two events.
    static Mailbox Create() noexcept;
    // The host's side: the caller's mailbox and events, by handles this
    // process owns; empty on failure.
    static Mailbox Open(HANDLE section, HANDLE toHost, HANDLE toCaller) noexcept;

    explicit operator bool() const noexcept { return static_cast<bool>(_section); }
    HANDLE SectionHandle() const noexcept { return _section.Handle(); }
    HANDLE ToHostEvent() const noexcept { return _events[0].get(); }
    HANDLE ToCallerEvent() const noexcept { return _events[1].get(); }

    ChannelOutcome Send(MessageKind kind, AnswerStatus status, std::span<const std::uint8_t> body,
                        const platform::PipeWaits& waits) noexcept;
    // A header of the sender's own making (a test's fake host).
    ChannelOutcome SendHeader(const MessageHeader& header, std::span<const std::uint8_t> body) noexcept;
    ChannelOutcome Receive(Message& message, const platform::PipeWaits& waits);

    // The host's side: one more output call of its plug-in has returned.
    void NoteOutputCallReturned() noexcept;
    // Either side, from any thread: how many have.
    std::uint32_t OutputCallsReturned() const noexcept;
    // The host's side, from its heartbeat thread: one more beat.
    void Beat() const noexcept;
    // Either side, from any thread: the heartbeat's count.
    std::uint32_t Heartbeat() const noexcept;
    // The hand-over words (see MailboxSlot).
    std::atomic<std::uint32_t>& LeftoverState() const noexcept { return Slot(1).leftoverState; }
    std::atomic<std::uint32_t>& LeftoverBusy() const noexcept { return Slot(1).leftoverBusy; }

private:
    Mailbox(platform::SharedSection section, platform::KernelHandle toHost, platform::KernelHandle toCaller,
            MailboxSide side) noexcept;
    MailboxSlot& Slot(int index) const noexcept;
    std::uint8_t* SlotBytes(int index) const noexcept;
    int Outgoing() const noexcept { return _side == MailboxSide::Caller ? 0 : 1; }
    int Incoming() const noexcept { return 1 - Outgoing(); }
    ChannelOutcome WaitForMessage(const platform::PipeWaits& waits) noexcept;

    platform::SharedSection _section;
    platform::KernelHandle _events[2];  // set for slot 0 (to the host) and slot 1 (to the caller)
    MailboxSide _side = MailboxSide::Caller;
    std::uint32_t _seen = 0;            // the last sequence number read from the incoming slot
    std::uint32_t _sent = 0;            // the last one written to the outgoing slot
};

}  // namespace kestrom::aviutl::plugins::bridge
