#include "bridge/host_liveness.hpp"

#include <algorithm>

namespace kestrom::aviutl::plugins::bridge {

namespace {

// Milliseconds the system has been awake: a system that sleeps through a
// long call (a lid closed during an encode) stops this clock and the
// host's heartbeat alike, so that waking up is not taken for a host that
// stopped beating.
ULONGLONG AwakeMilliseconds() noexcept {
    ULONGLONG units = 0;  // of 100 ns
    ::QueryUnbiasedInterruptTime(&units);
    return units / 10000;
}

}  // namespace

HostLiveness::HostLiveness(const Mailbox& mailbox, DWORD limitMilliseconds) noexcept
    : _mailbox(mailbox), _limit(limitMilliseconds), _beat(mailbox.Heartbeat()), _since(AwakeMilliseconds()) {}

platform::PipeWaits HostLiveness::Slice(platform::PipeWaits waits) const noexcept {
    if (_limit == INFINITE) {
        waits.milliseconds = INFINITE;
        return waits;
    }
    const ULONGLONG spent = AwakeMilliseconds() - _since;
    const ULONGLONG left = spent >= _limit ? 0 : _limit - spent;
    waits.milliseconds = static_cast<DWORD>(std::min<ULONGLONG>(left, kSliceMilliseconds));
    return waits;
}

bool HostLiveness::Expired() noexcept {
    if (_limit == INFINITE) return false;
    const ULONGLONG now = AwakeMilliseconds();
    const std::uint32_t beat = _mailbox.Heartbeat();
    if (beat != _beat) {
        _beat = beat;
        _since = now;
        return false;
    }
    return now - _since >= _limit;
}

void HostLiveness::Restart() noexcept {
    _beat = _mailbox.Heartbeat();
    _since = AwakeMilliseconds();
}

}  // namespace kestrom::aviutl::plugins::bridge
