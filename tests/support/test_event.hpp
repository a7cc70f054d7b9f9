#pragma once

// A manual-reset event the tests hand to test plug-ins and threads, so that
// steps of different threads can be put in a known order.

#include <windows.h>

namespace kestrom::aviutl::plugins::testing {

class Event {
public:
    Event() : _handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() { ::CloseHandle(_handle); }
    HANDLE get() const { return _handle; }
    void Set() const { ::SetEvent(_handle); }
    void Reset() const { ::ResetEvent(_handle); }
    bool Wait(DWORD ms = 20000) const { return ::WaitForSingleObject(_handle, ms) == WAIT_OBJECT_0; }

private:
    HANDLE _handle;
};

}  // namespace kestrom::aviutl::plugins::testing
