/*
 * Carries messages over a pipe as a fixed header followed by a body of at most kMaxBodyBytes. Send
 * and Receive copy MessageHeader as raw bytes, so both ends must agree on its layout. Pipe results
 * pass through ToChannelOutcome, while Malformed comes from the checks made here.
 */
#include "bridge/channel.hpp"

#include <cstring>

namespace kestrom::aviutl::plugins::bridge {

ChannelOutcome ToChannelOutcome(platform::WaitOutcome outcome) noexcept {
    switch (outcome) {
        case platform::WaitOutcome::Done: return ChannelOutcome::Done;
        case platform::WaitOutcome::TimedOut: return ChannelOutcome::TimedOut;
        case platform::WaitOutcome::PeerEnded: return ChannelOutcome::PeerEnded;
        case platform::WaitOutcome::Cancelled: return ChannelOutcome::Cancelled;
        // Shares the return below with any value outside the enumeration.
        case platform::WaitOutcome::Failed: break;
    }
    return ChannelOutcome::Failed;
}

ChannelOutcome Channel::Send(MessageKind kind, AnswerStatus status, std::span<const std::uint8_t> body,
                             const platform::PipeWaits& waits) noexcept {
    // Checked before the first write, so a refused body puts nothing into the pipe.
    if (body.size() > kMaxBodyBytes) return ChannelOutcome::Malformed;
    // Header and body in one write: one system call for small messages.
    std::uint8_t small[256];
    const MessageHeader header{kMessageMagic, kProtocolVersion, static_cast<std::uint16_t>(kind),
                               static_cast<std::uint32_t>(status), static_cast<std::uint32_t>(body.size())};
    if (body.size() <= sizeof small - sizeof header) {
        std::memcpy(small, &header, sizeof header);
        // An empty span may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!body.empty()) std::memcpy(small + sizeof header, body.data(), body.size());
        return ToChannelOutcome(_pipe.Write(std::span(small, sizeof header + body.size()), waits));
    }
    // Taken before the header goes out, so that the body's waits count from the start of the whole
    // message.
    const ULONGLONG start = ::GetTickCount64();
    const ChannelOutcome sent = ToChannelOutcome(
        _pipe.Write(std::span(reinterpret_cast<const std::uint8_t*>(&header), sizeof header), waits));
    if (sent != ChannelOutcome::Done) return sent;
    return ToChannelOutcome(_pipe.Write(body, platform::WaitsLeft(waits, start)));
}

// The message stays unchanged unless a valid header arrives; if the body read then fails, kind and
// status are already set and the body is already resized.
ChannelOutcome Channel::Receive(Message& message, const platform::PipeWaits& waits) {
    MessageHeader header{};
    const ULONGLONG start = ::GetTickCount64();
    const ChannelOutcome got =
        ToChannelOutcome(_pipe.Read(std::span(reinterpret_cast<std::uint8_t*>(&header), sizeof header), waits));
    if (got != ChannelOutcome::Done) return got;
    // The length is checked before the resize below, which bounds what a received header can make
    // this side allocate.
    if (header.magic != kMessageMagic || header.version != kProtocolVersion || header.bodyBytes > kMaxBodyBytes)
        return ChannelOutcome::Malformed;
    message.kind = static_cast<MessageKind>(header.kind);
    message.status = static_cast<AnswerStatus>(header.status);
    message.body.resize(header.bodyBytes);
    if (header.bodyBytes == 0) return ChannelOutcome::Done;
    return ToChannelOutcome(_pipe.Read(message.body, platform::WaitsLeft(waits, start)));
}

}  // namespace kestrom::aviutl::plugins::bridge
