#include "bridge/host_liveness.hpp"

#include <algorithm>

namespace kestrom::aviutl::plugins::bridge {

HostLiveness::HostLiveness(const Mailbox& mailbox, DWORD limitMilliseconds) noexcept
    : _mailbox(mailbox), _limit(limitMilliseconds), _beat(mailbox.Heartbeat()), _since(::GetTickCount64()) {}

platform::PipeWaits HostLiveness::Slice(platform::PipeWaits waits) const noexcept {
    if (_limit == INFINITE) {
        waits.milliseconds = INFINITE;
        return waits;
    }
    const ULONGLONG spent = ::GetTickCount64() - _since;
    const ULONGLONG left = spent >= _limit ? 0 : _limit - spent;
    waits.milliseconds = static_cast<DWORD>(std::min<ULONGLONG>(left, kSliceMilliseconds));
    return waits;
}

bool HostLiveness::Expired() noexcept {
    if (_limit == INFINITE) return false;
    const ULONGLONG now = ::GetTickCount64();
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
    _since = ::GetTickCount64();
}

}  // namespace kestrom::aviutl::plugins::bridge
