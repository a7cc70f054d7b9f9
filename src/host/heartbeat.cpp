/*
 * Runs a small thread that beats on a mailbox until a manual-reset event is set, and joins that
 * thread before its handle is let go.
 */
#include "host/heartbeat.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

bool Heartbeat::Start(const Mailbox& mailbox) noexcept {
    _mailbox = &mailbox;
    _stop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!_stop) return false;
    _thread.reset(::CreateThread(nullptr, 64 * 1024, Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!_thread) return false;
    // A plug-in that keeps every processor busy does not starve it.
    ::SetThreadPriority(_thread.get(), THREAD_PRIORITY_ABOVE_NORMAL);
    return true;
}

void Heartbeat::Stop() noexcept {
    // With no thread there is nothing to join, so a repeated call, or one after a Start that
    // failed, returns at once.
    if (!_thread) return;
    ::SetEvent(_stop.get());
    ::WaitForSingleObject(_thread.get(), INFINITE);
    _thread.reset();
}

DWORD WINAPI Heartbeat::Run(void* self) noexcept {
    const auto& heartbeat = *static_cast<const Heartbeat*>(self);
    do {
        heartbeat._mailbox->Beat();
    } while (::WaitForSingleObject(heartbeat._stop.get(), kHeartbeatMilliseconds) == WAIT_TIMEOUT);
    return 0;
}

}  // namespace kestrom::aviutl::plugins::bridge::host
