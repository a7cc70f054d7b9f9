#pragma once

// A duplex pipe between this process and one child: a named pipe whose name
// has 128 random bits, one instance only, local clients only, and a
// security descriptor that admits the current user alone. Reads and writes
// are overlapped, so every wait has a time limit and also ends when the peer
// process ends or a cancel event is set.

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/kernel_handle.hpp"

namespace kestrom::aviutl::plugins::platform {

enum class WaitOutcome {
    Done,
    TimedOut,   // the time limit passed
    PeerEnded,  // the peer process ended, or its end of the pipe closed
    Cancelled,  // the cancel event was set
    Failed,     // the system reported another error
};

// What a wait on the pipe also watches. Null handles are not watched;
// INFINITE is no time limit.
struct PipeWaits {
    DWORD milliseconds = INFINITE;
    HANDLE peerProcess = nullptr;
    HANDLE cancel = nullptr;
};

// `waits` with what is left of its time limit counted from `start`
// (GetTickCount64), so that the limit holds for a whole exchange and not
// for each of its steps: a peer that sends a byte at a time gains nothing.
PipeWaits WaitsLeft(const PipeWaits& waits, ULONGLONG start) noexcept;

class PipeEnd {
public:
    PipeEnd() noexcept = default;
    // Takes ownership of an end opened for overlapped I/O.
    explicit PipeEnd(KernelHandle pipe) noexcept;
    PipeEnd(PipeEnd&&) noexcept = default;
    PipeEnd& operator=(PipeEnd&&) noexcept = default;

    explicit operator bool() const noexcept { return static_cast<bool>(_pipe); }
    HANDLE Handle() const noexcept { return _pipe.get(); }

    // Writes or reads exactly `bytes.size()` bytes, within the time limit
    // in all.
    WaitOutcome Write(std::span<const std::uint8_t> bytes, const PipeWaits& waits) noexcept;
    WaitOutcome Read(std::span<std::uint8_t> bytes, const PipeWaits& waits) noexcept;
    void Close() noexcept { _pipe.reset(); }

private:
    WaitOutcome Finish(OVERLAPPED& overlapped, DWORD& transferred, const PipeWaits& waits) noexcept;

    KernelHandle _pipe;
    KernelHandle _readEvent;
    KernelHandle _writeEvent;
};

// The server end of a new private pipe, waiting for its one client.
struct PrivatePipeServer {
    std::wstring name;  // \\.\pipe\kestrom-aviutl-<pid>-<random>
    PipeEnd end;
};

// Empty `end` on failure.
PrivatePipeServer CreatePrivatePipe() noexcept;
// Waits for the client; Done only when it connected and is the process
// `expectedClient`.
WaitOutcome AcceptPipeClient(PipeEnd& server, DWORD expectedClient, const PipeWaits& waits) noexcept;
// The client side: opens the pipe by name (for overlapped I/O).
PipeEnd OpenPrivatePipe(const std::wstring& name) noexcept;

}  // namespace kestrom::aviutl::plugins::platform
