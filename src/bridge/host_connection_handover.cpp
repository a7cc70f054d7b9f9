// The caller's side of a callback that the host hands over to the leftover
// mailbox: the lane given up or taken over, the new section for the next
// request, and the rest of the ended job's request.

#include "bridge/host_connection.hpp"

#include <utility>

#include "platform/sleep.hpp"

namespace kestrom::aviutl::plugins::bridge {

bool JobCallbackState::HandedOver() const noexcept {
    if (_handedOver.load()) return true;
    return _serving.load() && _connection != nullptr && _connection->HandingOver();
}

bool HostConnection::HandingOver() const noexcept {
    const std::lock_guard use(_resourceUse);
    if (_released) return false;
    const std::uint32_t state = _mailbox.LeftoverState().load();
    return state == kCallbackMoving || state == kCallbackMoved;
}

bool HostConnection::TakeOverLocked() noexcept {
    // What the host says is only taken while a callback is being served
    // here: then the lane's holder waits in the caller's code, and the host
    // is past the plug-in's output call.
    if (_serving == nullptr || _serving->laneLost || !HandingOver()) return false;
    _serving->laneLost = true;
    _serving->watch->_handedOver = true;
    _handedOver = true;
    return true;
}

HostConnection::RequestLaneHold HostConnection::HoldLane() {
    const std::uint64_t ticket = _lane.Take(INFINITE, [this] { return TakeOverLocked(); });
    RequestLaneHold hold(this, ticket);
    const bool due = _lane.Locked([this] { return std::exchange(_handedOver, false); });
    if (due && !AfterHandOver()) return RequestLaneHold();
    return hold;
}

bool HostConnection::AfterHandOver() {
    if (Broken()) return false;
    // The host's thread that waits for the handed-over answer leaves the
    // main mailbox first; nothing may be sent there before. Bounded by the
    // host's heartbeat, as every wait of a request.
    HostLiveness alive(_mailbox, _timeouts.answerMilliseconds);
    while (_mailbox.LeftoverState().load() != kCallbackMoved) {
        if (_process.WaitForExit(0)) {
            Break(ChannelOutcome::PeerEnded);
            return false;
        }
        if (::WaitForSingleObject(_cancel.get(), 0) == WAIT_OBJECT_0) {
            Break(ChannelOutcome::Cancelled);
            return false;
        }
        if (alive.Expired()) {
            Break(ChannelOutcome::TimedOut);
            return false;
        }
        platform::SleepMilliseconds(1);
    }
    _mailbox.LeftoverState().store(kNoCallbackServed);
    // The ended job's frames stay where its plug-in may still read them;
    // the next requests get a section of their own.
    if (ReplaceSection(_section->Size())) return true;
    if (!Broken()) Break(ChannelOutcome::Failed);
    return false;
}

bool HostConnection::ServeLeftovers(const Message& callback, AnswerStatus status, const BodyWriter& reply,
                                    MessageKind kind, Message& answer, const Serve& serve, JobCallbackState& watch) {
    // One request at a time is handed over (the host waits until this one
    // has read its answer).
    const std::lock_guard use(_leftoverUse);
    // Bounded as every wait of a request: by the host's heartbeat.
    HostLiveness alive(_mailbox, _timeouts.answerMilliseconds);
    const platform::PipeWaits ends{INFINITE, _process.Handle(), _cancel.get()};
    ServeState& state = *ServedHere();
    ChannelOutcome outcome = _leftovers.Send(callback.kind, status, reply.Bytes(), ends);
    if (outcome == ChannelOutcome::Done && state.pending && !AwaitSectionMapped(_leftovers, state, alive))
        return false;
    while (outcome == ChannelOutcome::Done) {
        Message message;
        outcome = Await(_leftovers, message, alive);
        if (outcome != ChannelOutcome::Done) break;
        if (message.kind == kind) {
            answer = std::move(message);
            _mailbox.LeftoverBusy().store(0);
            return true;
        }
        BodyWriter more;
        AnswerStatus moreStatus = AnswerStatus::Ok;
        watch._serving = true;
        serve(message, more, moreStatus);
        watch._serving = false;
        if (Broken()) return false;
        if (moreStatus != AnswerStatus::Ok) _lane.Locked([&] { state.pending.reset(); });
        outcome = _leftovers.Send(message.kind, moreStatus, more.Bytes(), ends);
        alive.Restart();
        if (outcome == ChannelOutcome::Done && state.pending && !AwaitSectionMapped(_leftovers, state, alive))
            return false;
    }
    Break(outcome);
    return false;
}

}  // namespace kestrom::aviutl::plugins::bridge
