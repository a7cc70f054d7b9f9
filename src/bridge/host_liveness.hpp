#pragma once

// The answer limit of one wait on a host process. A plug-in's call may take
// as long as it takes (a reader indexing a large file in its open, an
// encoder flushing its look-ahead after the last frame), as it would in
// process; the host shows meanwhile that it is alive by its heartbeat
// (mailbox.hpp). A wait counts as unanswered only once the heartbeat has
// stood still for the whole limit. A host that never beats (a frozen one,
// a fake one) runs out the limit counted from the wait's start. The wait
// goes in slices so that the heartbeat is looked at while it lasts.

#include <windows.h>

#include <cstdint>

#include "bridge/mailbox.hpp"
#include "platform/private_pipe.hpp"

namespace kestrom::aviutl::plugins::bridge {

class HostLiveness {
public:
    // `limitMilliseconds` INFINITE: no limit (dialogs).
    HostLiveness(const Mailbox& mailbox, DWORD limitMilliseconds) noexcept;

    // `waits` (the peer process and cancel event) for the next slice: no
    // longer than a slice, nor than what is left of the limit.
    platform::PipeWaits Slice(platform::PipeWaits waits) const noexcept;
    // True once the heartbeat has stood still for the limit; a heartbeat
    // that moved since the last look moves the limit along.
    bool Expired() noexcept;
    // The host has been given something new to do (an answered callback):
    // the limit counts from now.
    void Restart() noexcept;

private:
    // How often a wait looks at the heartbeat: a few beats.
    static constexpr DWORD kSliceMilliseconds = 250;

    const Mailbox& _mailbox;
    DWORD _limit;
    std::uint32_t _beat;
    ULONGLONG _since;  // when the heartbeat was last seen to move, or the wait began (awake time)
};

}  // namespace kestrom::aviutl::plugins::bridge
