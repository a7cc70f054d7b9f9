#pragma once

// Messages over a private pipe: a header and its body out, a header and its
// body in, the header's magic, version and body size checked before any of
// the body is read.

#include <cstdint>
#include <span>
#include <vector>

#include "bridge/protocol.hpp"
#include "platform/private_pipe.hpp"

namespace kestrom::aviutl::plugins::bridge {

enum class ChannelOutcome {
    Done,
    TimedOut,
    PeerEnded,
    Cancelled,
    Failed,
    Malformed,  // a header with the wrong magic or version, or a body too large
};

struct Message {
    MessageKind kind{};
    AnswerStatus status = AnswerStatus::Ok;
    std::vector<std::uint8_t> body;
};

class Channel {
public:
    Channel() noexcept = default;
    explicit Channel(platform::PipeEnd pipe) noexcept : _pipe(std::move(pipe)) {}

    explicit operator bool() const noexcept { return static_cast<bool>(_pipe); }

    ChannelOutcome Send(MessageKind kind, AnswerStatus status, std::span<const std::uint8_t> body,
                        const platform::PipeWaits& waits) noexcept;
    ChannelOutcome Receive(Message& message, const platform::PipeWaits& waits);
    void Close() noexcept { _pipe.Close(); }

private:
    platform::PipeEnd _pipe;
};

ChannelOutcome ToChannelOutcome(platform::WaitOutcome outcome) noexcept;

}  // namespace kestrom::aviutl::plugins::bridge
