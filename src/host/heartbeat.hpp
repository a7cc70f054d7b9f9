#pragma once

// The host's sign of life (mailbox.hpp): a thread of its own advances the
// mailbox's heartbeat word every kHeartbeatMilliseconds for as long as the
// host serves, whatever its plug-in does on the main thread, so that a
// call of any length is not taken for a host that stopped answering. The
// thread starts before any plug-in is loaded and touches nothing but the
// word and its own event: no lock, pipe or loader lock the plug-in could
// hold in the ordinary course.

#include "bridge/mailbox.hpp"
#include "platform/kernel_handle.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

class Heartbeat {
public:
    Heartbeat() noexcept = default;
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;
    ~Heartbeat() { Stop(); }

    // Beats on `mailbox`, which outlives this object; false when the
    // thread did not start.
    bool Start(const Mailbox& mailbox) noexcept;
    // Stops beating and waits for the thread's end.
    void Stop() noexcept;

private:
    static DWORD WINAPI Run(void* self) noexcept;

    const Mailbox* _mailbox = nullptr;
    platform::KernelHandle _stop;
    platform::KernelHandle _thread;
};

}  // namespace kestrom::aviutl::plugins::bridge::host
