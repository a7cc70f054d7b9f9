/*
 * Carries bytes between two processes over a named pipe with overlapped calls, so that each wait
 * can also end by time limit, cancel event or the peer's exit. The server creates the pipe, passes
 * its name on and accepts one client, whose process id must match; the client opens the pipe by
 * that name. Both sides then use the same Read and Write, which loop until the whole span is done.
 * An operation that stops early is cancelled and waited out before its OVERLAPPED leaves the
 * stack.
 */
#include "platform/private_pipe.hpp"

#include <bcrypt.h>

#include <cstdio>
#include <vector>

namespace kestrom::aviutl::plugins::platform {

namespace {

constexpr DWORD kPipeBufferBytes = 64 * 1024;

// Manual-reset, so that a wait does not consume the signal; Read and Write therefore reset their
// event before each operation.
KernelHandle NewEvent() noexcept { return KernelHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

// A security descriptor whose DACL grants the current user everything and
// nobody else anything.
class CurrentUserOnly {
public:
    // Builds the parts in order, and `_ready` is set only after the last step. The attributes
    // point to `_descriptor`, which points into `_acl`, so the object must stay in place and alive
    // while they are in use.
    CurrentUserOnly() noexcept {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        KernelHandle owned(token);
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        // The call above has no buffer and is expected to fail; it only supplies the size.
        if (size == 0) return;
        _user.resize(size);
        if (!::GetTokenInformation(token, TokenUser, _user.data(), size, &size)) return;
        const PSID sid = reinterpret_cast<TOKEN_USER*>(_user.data())->User.Sid;
        // ACCESS_ALLOWED_ACE already counts the first four bytes of the SID, so this is slightly
        // more than needed: a 28-byte SID gives 8 + 12 + 28 = 48 where 44 would do.
        const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
        _acl.resize(aclSize);
        auto* acl = reinterpret_cast<PACL>(_acl.data());
        if (!::InitializeAcl(acl, aclSize, ACL_REVISION) || !::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid))
            return;
        if (!::InitializeSecurityDescriptor(&_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&_descriptor, TRUE, acl, FALSE))
            return;
        _attributes.nLength = sizeof _attributes;
        _attributes.lpSecurityDescriptor = &_descriptor;
        _attributes.bInheritHandle = FALSE;
        _ready = true;
    }
    SECURITY_ATTRIBUTES* Attributes() noexcept { return _ready ? &_attributes : nullptr; }

private:
    std::vector<std::uint8_t> _user;
    std::vector<std::uint8_t> _acl;
    SECURITY_DESCRIPTOR _descriptor{};
    SECURITY_ATTRIBUTES _attributes{};
    bool _ready = false;
};

// `out` needs room for two digits per byte and a terminator: 16 bytes take 33 characters. Each
// step writes its own terminator, which the next one overwrites.
bool RandomHex(wchar_t* out, std::size_t bytes) noexcept {
    std::uint8_t random[32];
    if (bytes > sizeof random) return false;
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, random, static_cast<ULONG>(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return false;
    for (std::size_t i = 0; i < bytes; ++i) std::swprintf(out + 2 * i, 3, L"%02x", random[i]);
    return true;
}

// These three codes mean that the other end has closed or is no longer connected; other errors
// count as failures of the pipe itself.
WaitOutcome OutcomeOfError(DWORD error) noexcept {
    switch (error) {
        case ERROR_BROKEN_PIPE:
        case ERROR_PIPE_NOT_CONNECTED:
        case ERROR_NO_DATA: return WaitOutcome::PeerEnded;
        default: return WaitOutcome::Failed;
    }
}

// Waits for an operation's event, the peer's end, the cancel event or the
// time limit, whichever comes first.
WaitOutcome WaitForOperation(HANDLE operation, const PipeWaits& waits) noexcept {
    // When several handles are signalled, the lowest index is reported. The operation comes first,
    // so data that arrived just before the peer ended still counts as Done.
    HANDLE handles[3] = {operation};
    DWORD count = 1;
    DWORD peerIndex = MAXDWORD;
    DWORD cancelIndex = MAXDWORD;
    if (waits.peerProcess) handles[peerIndex = count++] = waits.peerProcess;
    if (waits.cancel) handles[cancelIndex = count++] = waits.cancel;
    const DWORD waited = ::WaitForMultipleObjects(count, handles, FALSE, waits.milliseconds);
    if (waited == WAIT_OBJECT_0) return WaitOutcome::Done;
    if (waited == WAIT_TIMEOUT) return WaitOutcome::TimedOut;
    if (waited == WAIT_OBJECT_0 + peerIndex) return WaitOutcome::PeerEnded;
    if (waited == WAIT_OBJECT_0 + cancelIndex) return WaitOutcome::Cancelled;
    return WaitOutcome::Failed;
}

}  // namespace

// Turns a limit for a whole transfer into one for its next wait: of 1000 ms with 300 spent, 700
// remain, and after 1200 the wait is a mere poll with 0. INFINITE is passed through, since
// subtracting from it would make it finite.
PipeWaits WaitsLeft(const PipeWaits& waits, ULONGLONG start) noexcept {
    PipeWaits left = waits;
    if (waits.milliseconds != INFINITE) {
        const ULONGLONG spent = ::GetTickCount64() - start;
        left.milliseconds = spent >= waits.milliseconds ? 0 : static_cast<DWORD>(waits.milliseconds - spent);
    }
    return left;
}

// Separate events let one read and one write run at the same time, but two calls in the same
// direction must not overlap. Without both events the pipe is dropped, and Read and Write then
// return Failed.
PipeEnd::PipeEnd(KernelHandle pipe) noexcept : _pipe(std::move(pipe)), _readEvent(NewEvent()), _writeEvent(NewEvent()) {
    if (!_readEvent || !_writeEvent) _pipe.reset();
}

WaitOutcome PipeEnd::Finish(OVERLAPPED& overlapped, DWORD& transferred, const PipeWaits& waits) noexcept {
    const WaitOutcome outcome = WaitForOperation(overlapped.hEvent, waits);
    if (outcome == WaitOutcome::Done) {
        // The event only says that the operation is over; its success and byte count come from
        // here.
        if (::GetOverlappedResult(_pipe.get(), &overlapped, &transferred, FALSE)) return WaitOutcome::Done;
        return OutcomeOfError(::GetLastError());
    }
    // The operation must be over before its OVERLAPPED goes away.
    ::CancelIoEx(_pipe.get(), &overlapped);
    ::GetOverlappedResult(_pipe.get(), &overlapped, &transferred, TRUE);
    return outcome;
}

// The time limit covers all chunks together. 150000 bytes go out as 65536, 65536 and 18928 if each
// write is taken whole. After any outcome but Done, part of the data may have been sent, and the
// caller is not told how much.
WaitOutcome PipeEnd::Write(std::span<const std::uint8_t> bytes, const PipeWaits& waits) noexcept {
    if (!_pipe) return WaitOutcome::Failed;
    const ULONGLONG start = ::GetTickCount64();
    while (!bytes.empty()) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = _writeEvent.get();
        ::ResetEvent(overlapped.hEvent);
        const DWORD chunk = bytes.size() > kPipeBufferBytes ? kPipeBufferBytes : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(_pipe.get(), bytes.data(), chunk, &written, &overlapped)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) return OutcomeOfError(error);
            const WaitOutcome outcome = Finish(overlapped, written, WaitsLeft(waits, start));
            if (outcome != WaitOutcome::Done) return outcome;
        } else if (!::GetOverlappedResult(_pipe.get(), &overlapped, &written, FALSE)) {
            return OutcomeOfError(::GetLastError());
        }
        // A count of zero would repeat the loop without progress, and one above the chunk could
        // run past the span.
        if (written == 0 || written > chunk) return WaitOutcome::Failed;
        bytes = bytes.subspan(written);
    }
    return WaitOutcome::Done;
}

// Fills the whole span or reports why not; the front of the buffer may then hold partial data. A
// byte pipe keeps no message borders, so the caller must know the length it expects.
WaitOutcome PipeEnd::Read(std::span<std::uint8_t> bytes, const PipeWaits& waits) noexcept {
    if (!_pipe) return WaitOutcome::Failed;
    const ULONGLONG start = ::GetTickCount64();
    while (!bytes.empty()) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = _readEvent.get();
        ::ResetEvent(overlapped.hEvent);
        const DWORD chunk = bytes.size() > kPipeBufferBytes ? kPipeBufferBytes : static_cast<DWORD>(bytes.size());
        DWORD read = 0;
        if (!::ReadFile(_pipe.get(), bytes.data(), chunk, &read, &overlapped)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) return OutcomeOfError(error);
            const WaitOutcome outcome = Finish(overlapped, read, WaitsLeft(waits, start));
            if (outcome != WaitOutcome::Done) return outcome;
        } else if (!::GetOverlappedResult(_pipe.get(), &overlapped, &read, FALSE)) {
            return OutcomeOfError(::GetLastError());
        }
        if (read == 0) return WaitOutcome::PeerEnded;
        if (read > chunk) return WaitOutcome::Failed;
        bytes = bytes.subspan(read);
    }
    return WaitOutcome::Done;
}

PrivatePipeServer CreatePrivatePipe() noexcept {
    PrivatePipeServer server;
    wchar_t random[33] = {};
    if (!RandomHex(random, 16)) return server;
    // The process id and 32 random hex digits make up the name. It is set even if the pipe cannot
    // be created, so the caller must test `end`, not `name`.
    server.name = L"\\\\.\\pipe\\kestrom-aviutl-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + random;
    CurrentUserOnly security;
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if the name is already in use, and the
    // limit of one instance allows no second server end.
    KernelHandle pipe(::CreateNamedPipeW(server.name.c_str(),
                                         PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                         kPipeBufferBytes, kPipeBufferBytes, 0, security.Attributes()));
    if (pipe) server.end = PipeEnd(std::move(pipe));
    return server;
}

// Both a pending and an immediate connection lead to the process id check below. A client with
// another id is disconnected and the call fails; it does not wait for the next one.
WaitOutcome AcceptPipeClient(PipeEnd& server, DWORD expectedClient, const PipeWaits& waits) noexcept {
    if (!server) return WaitOutcome::Failed;
    KernelHandle event = NewEvent();
    if (!event) return WaitOutcome::Failed;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    if (!::ConnectNamedPipe(server.Handle(), &overlapped)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            DWORD ignored = 0;
            const WaitOutcome outcome = WaitForOperation(event.get(), waits);
            if (outcome != WaitOutcome::Done) {
                ::CancelIoEx(server.Handle(), &overlapped);
                ::GetOverlappedResult(server.Handle(), &overlapped, &ignored, TRUE);
                return outcome;
            }
            // ERROR_PIPE_CONNECTED means that the client opened the pipe before this call, which
            // is a success.
            if (!::GetOverlappedResult(server.Handle(), &overlapped, &ignored, FALSE)) return WaitOutcome::Failed;
        } else if (error != ERROR_PIPE_CONNECTED) {
            return WaitOutcome::Failed;
        }
    }
    ULONG client = 0;
    if (!::GetNamedPipeClientProcessId(server.Handle(), &client) || client != expectedClient) {
        ::DisconnectNamedPipe(server.Handle());
        return WaitOutcome::Failed;
    }
    return WaitOutcome::Done;
}

PipeEnd OpenPrivatePipe(const std::wstring& name) noexcept {
    // PipeEnd needs the overlapped flag for its waits and cancels. The identification level lets
    // the server learn who the client is but not act in its name. There is no wait for a missing
    // or busy pipe.
    KernelHandle pipe(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!pipe) return PipeEnd();
    return PipeEnd(std::move(pipe));
}

}  // namespace kestrom::aviutl::plugins::platform
