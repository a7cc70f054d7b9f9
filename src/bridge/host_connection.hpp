#pragma once

// The caller's side of one host process: starts it, owns the pipe to it and
// the shared section, sends requests and takes their answers, and ends the
// process. Every wait is bounded (by a time limit, the process's end, or
// Shutdown from another thread). Once something goes wrong the connection
// stays broken and says what happened; nothing the host sends is trusted.

#include <windows.h>

#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/host_liveness.hpp"
#include "bridge/mailbox.hpp"
#include "bridge/message_body.hpp"
#include "bridge/request_lane.hpp"
#include "platform/child_process.hpp"
#include "platform/kernel_handle.hpp"
#include "platform/shared_section.hpp"
#include "platform/slim_lock.hpp"

namespace kestrom::aviutl::plugins::bridge {

// Which host program: the one of 32-bit or of 64-bit plug-ins.
enum class HostBitness { Bits32, Bits64 };

const wchar_t* HostProgramName(HostBitness bitness) noexcept;

// The host program's path: in `folder` when one is named, else beside the
// library's module, else beside the program. Empty when none exists.
std::wstring FindHostProgram(HostBitness bitness, const std::wstring& folder);

// Why the connection broke.
enum class HostFault {
    None,
    NotStarted,     // the program is missing or did not start
    Ended,          // the process ended (exit status known)
    NotAnswering,   // its heartbeat stood still for the time limit
    BadAnswer,      // an answer that breaks the protocol or points outside the section
    SectionNotMapped, // the host could not map a section handed to it
    ShutDown,       // Shutdown ended it
    TimeLimit,      // a call (or the load) ran past the caller's time limit
};

struct HostTimeouts {
    DWORD startMilliseconds = 20000;
    DWORD answerMilliseconds = 60000;  // a host's heartbeat may stand still (dialogs: no limit)
    DWORD graceMilliseconds = 2000;    // for a clean exit at Shutdown
    // How long one request (not a dialog, not a job) may take, however
    // alive the host is; 0: no limit.
    DWORD callMilliseconds = 0;
};

class HostConnection;

// What an output job's request shares with its other threads: whether it
// serves a callback now, and whether that callback (or one after it) is one
// the host handed over to the leftover mailbox because the plug-in's output
// call returned meanwhile (the job then only answers its leftover calls).
class JobCallbackState {
public:
    bool HandedOver() const noexcept;

private:
    friend class HostConnection;
    const HostConnection* _connection = nullptr;
    std::atomic<bool> _serving{false};
    std::atomic<bool> _handedOver{false};
};

class HostConnection {
public:
    HostConnection() = default;
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;
    ~HostConnection() { Shutdown(); }

    // Starts `program` and greets it. False with Fault() set on failure.
    bool Start(const std::wstring& program, const HostTimeouts& timeouts);

    // From now until EndLoadLimit, the start and every request together
    // may take at most `milliseconds` (0: no such limit), dialogs included;
    // past it the host is ended (TimeLimit). Set before Start.
    void LimitLoad(DWORD milliseconds) noexcept;
    void EndLoadLimit() noexcept { _loadDeadline = 0; }

    // The plug-in's messages that the host sends while a request runs (and
    // while it quits) go to this process's log sink under `pluginPath`;
    // set before the first request.
    void ForwardPluginLog(std::wstring pluginPath) { _logPath = std::move(pluginPath); }

    // One request and its answer, holding the connection for both. An answer
    // of another kind, or any failure of the exchange, breaks the connection
    // (false). The host counts as not answering once its heartbeat has
    // stood still for the time limit, however long the call takes; the
    // plug-in's messages meanwhile are no sign of life. `unlimited` lifts
    // the limit (dialogs), not the other ends.
    bool Request(MessageKind kind, std::span<const std::uint8_t> body, Message& answer, bool unlimited = false);

    // A request during whose run the host sends requests of its own (an
    // output job's callbacks): `serve` answers each, with the connection
    // held, and refuses one that breaks the protocol with RefuseAnswer;
    // `idle` runs whenever `idleMilliseconds` pass without it (the abort
    // flag's refresh), also between callbacks or plug-in messages that come
    // without a pause, and ends the host when it answers false (an end from
    // another thread the plug-in did not heed). The host counts as not
    // answering once its heartbeat has stood still for the time limit
    // since the last callback was answered; the plug-in's messages are no
    // sign of life.
    // When the host's output call returns while a callback that a thread of
    // the plug-in made is being served, the host hands that callback over to
    // the leftover mailbox: the lane is given up (another thread may send
    // requests at once), its answer goes there, and so do the job's later
    // callbacks and its answer, which end the request; `watch` says so. The
    // next request first gives the host a new section: the ended job keeps
    // the one its frames are in.
    using Serve = std::function<void(const Message& callback, BodyWriter& reply, AnswerStatus& status)>;
    bool RequestServing(MessageKind kind, std::span<const std::uint8_t> body, Message& answer, const Serve& serve,
                        const std::function<bool()>& idle, DWORD idleMilliseconds, JobCallbackState& watch);
    DWORD GraceMilliseconds() const noexcept { return _timeouts.graceMilliseconds; }
    // While serving, on the serving thread: a data area at least `bytes`
    // long in the section of the request, written by this side (a
    // callback's frame). A section replaced here is announced in `reply`
    // (its handle in the host and size, or nothing), which must come first
    // in every callback's answer; it is adopted once the host confirms it
    // has mapped it, and the connection breaks when the host could not.
    // False when no memory was left.
    bool PrepareCallbackData(std::uint64_t bytes, BodyWriter& reply);
    // The data area of the section of the request being served on this
    // thread (of the main section on other threads).
    std::span<std::uint8_t> CallbackSectionData() const noexcept;
    // The main section's data area, for the holder of the lane.
    std::span<std::uint8_t> WritableSectionData() const noexcept;
    // The control block both sides read without a round trip (the serving
    // request's on its thread).
    SectionControl* Control() const noexcept;

    // Holds the lane across several steps (requests and what they leave in
    // the section) of one thread; the requests inside hold it again. Empty
    // when the connection broke before it could be taken.
    // When the last hold ends on a broken connection, the memory shared
    // with the ended host is released (ReleaseIfEnded).
    class RequestLaneHold {
    public:
        RequestLaneHold() = default;
        RequestLaneHold(RequestLaneHold&& other) noexcept : _owner(other._owner), _ticket(other._ticket) { other._owner = nullptr; }
        RequestLaneHold& operator=(RequestLaneHold&& other) noexcept {
            if (this != &other) {
                End();
                _owner = std::exchange(other._owner, nullptr);
                _ticket = other._ticket;
            }
            return *this;
        }
        ~RequestLaneHold() { End(); }
        explicit operator bool() const noexcept { return _owner != nullptr; }

    private:
        friend class HostConnection;
        void End() noexcept {
            if (_owner == nullptr) return;
            _owner->_lane.Give(_ticket);
            _owner->ReleaseIfEnded();
            _owner = nullptr;
        }
        RequestLaneHold(HostConnection* owner, std::uint64_t ticket) noexcept : _owner(owner), _ticket(ticket) {}
        HostConnection* _owner = nullptr;
        std::uint64_t _ticket = 0;
    };
    RequestLaneHold HoldLane();
    // How many output calls of the host's plug-in have returned (the
    // host's count); from any thread once started.
    std::uint32_t OutputCallsReturned() const noexcept;

    // Makes the section's data area at least `bytes` long: a new, larger
    // section handed to the host. False when no memory was left (the
    // connection stays sound) or it broke.
    bool EnsureSectionData(std::uint64_t bytes);
    // As EnsureSectionData, and a data area more than four times `bytes`
    // (and larger than the first section's) is replaced by one that fits:
    // a section grown for one large read or transfer shrinks back.
    bool FitSectionData(std::uint64_t bytes);
    // The data area (after the control block) and its size, for checks of
    // what the host placed there. Valid between requests of the caller.
    std::span<const std::uint8_t> SectionData() const noexcept;

    // Safe from any thread, also while a request waits: a running request
    // ends as ShutDown, the host gets a short grace period to exit after a
    // Quit, and is then ended.
    void Shutdown() noexcept;

    // An answer the caller's side found unsound (a size or offset outside
    // the section): the host is not asked again and is ended.
    void RefuseAnswer() noexcept { Break(ChannelOutcome::Malformed); }

    bool Broken() const noexcept { return _fault != HostFault::None; }
    HostFault Fault() const noexcept { return _fault; }
    // The host's exit status, when it ended.
    std::optional<DWORD> ExitCode() const noexcept { return _process.ExitCode(); }
    // The system error of a failed start.
    DWORD StartError() const noexcept { return _startError; }
    // Whether the host runs 64-bit code (from its greeting).
    bool HostIs64Bit() const noexcept { return _hostPointerBits == 64; }

private:
    friend class JobCallbackState;
    // Once the host has ended and no request holds the lane: the section
    // and the mailboxes go at once, and the job object is ended (the
    // processes the plug-in started end with the host).
    void ReleaseIfEnded() noexcept;
    // The time limit of a request: the load's, else the call limit from
    // now unless `unlimited`; 0 for none (GetTickCount64 ticks).
    ULONGLONG RequestDeadline(bool unlimited) const noexcept;

    // The serving request's own section and state, shared with threads that
    // take the lane over; guarded by the lane's lock.
    struct ServeState {
        std::shared_ptr<platform::SharedSection> section;
        // A section handed to the host in the callback being answered, used
        // by this side for that answer and adopted once the host said it
        // mapped it (SectionMapped).
        std::shared_ptr<platform::SharedSection> pending;
        JobCallbackState* watch = nullptr;
        bool laneLost = false;  // to a hand-over: the lane went to another thread, or was freed
    };
    // Marks the request served on this thread (nested ones of other
    // connections included) for the section accessors.
    struct ServingFrame {
        ServingFrame(const HostConnection* served, ServeState* serving) noexcept
            : connection(served), state(serving), outer(tServing) {
            tServing = this;
        }
        ServingFrame(const ServingFrame&) = delete;
        ServingFrame& operator=(const ServingFrame&) = delete;
        ~ServingFrame() { tServing = outer; }
        const HostConnection* connection;
        ServeState* state;
        ServingFrame* outer;
    };
    static thread_local ServingFrame* tServing;
    // This connection's request served on this thread, if any.
    ServeState* ServedHere() const noexcept;
    // The section of the request served on this thread (the one handed to
    // the host in the answer being written, if any), else the main one.
    // Null once released.
    platform::SharedSection* ServingSection() const noexcept;
    // After a callback's answer: a section handed over in it is adopted
    // once the host confirms it mapped it, the next message in `mailbox`.
    // False when the connection broke.
    bool AwaitSectionMapped(Mailbox& mailbox, ServeState& state, HostLiveness& alive);
    // Whether the host hands over the callback being served now.
    bool HandingOver() const noexcept;
    // With the lane's lock held: whether `_serving` lost the lane to a hand-over.
    bool TakeOverLocked() noexcept;
    // After a hand-over, before the next request: waits for the host's
    // waiting thread to have left the main mailbox and gives the host a new
    // section. False when the connection broke.
    bool AfterHandOver();
    // Gives the host a new section of `size` bytes in place of the current
    // one, adopted once the host said it mapped it; false when it could not
    // be made (the old one stays, the connection sound), or the host did
    // not map it or the connection broke (broken: SectionNotMapped).
    bool ReplaceSection(std::uint64_t size);
    // The rest of a request whose callback was handed over: its answer,
    // the ended job's later callbacks and its answer, in the leftover
    // mailbox.
    bool ServeLeftovers(const Message& callback, AnswerStatus status, const BodyWriter& reply, MessageKind kind,
                        Message& answer, const Serve& serve, JobCallbackState& watch);
    // `deadline`: the request's time limit (RequestDeadline), 0 for none.
    bool Exchange(MessageKind kind, std::span<const std::uint8_t> body, Message& answer, DWORD milliseconds,
                  ULONGLONG deadline);
    // The host's next message in `mailbox`, waited for while `alive` has
    // not expired and `deadline` (0: none) has not passed.
    ChannelOutcome Await(Mailbox& mailbox, Message& message, HostLiveness& alive, ULONGLONG deadline = 0);
    // After a request was cancelled by Shutdown: lets the host finish the
    // alternation (its log lines answered, the cancelled request's answer
    // read) until `deadline`. False when it could not (a callback of the
    // host's, its end, the deadline): no Quit may be sent then.
    bool SettleAlternation(ULONGLONG deadline);
    // A message the host sent: its log line handed over and answered. False
    // when it is none (or the answer could not be sent: `outcome` says).
    bool TakeLog(const Message& message, const platform::PipeWaits& waits, ChannelOutcome& outcome);
    void Break(ChannelOutcome outcome) noexcept;

    HostTimeouts _timeouts;
    platform::ChildProcess _process;
    Mailbox _mailbox;
    Mailbox _leftovers;
    std::mutex _leftoverUse;
    // Shared with the request that serves a handed-over callback, which
    // keeps its own until it has ended.
    std::shared_ptr<platform::SharedSection> _section;
    platform::KernelHandle _cancel{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    RequestLane _lane;
    ServeState* _serving = nullptr;  // guarded by the lane's lock
    bool _handedOver = false;        // likewise: AfterHandOver is due
    // Where the main mailbox's alternation stands, for a Shutdown that comes
    // while a request was cancelled (guarded by the lane): the kind of the
    // request whose answer the host still owes, and whether the host waits
    // for the answer to one of its own requests (a callback). A Quit is
    // sent only when neither holds, so that it is never read as an answer.
    std::optional<MessageKind> _answerOwed;
    bool _callbackOwed = false;
    std::atomic<HostFault> _fault{HostFault::None};
    DWORD _startError = 0;
    std::uint32_t _hostPointerBits = 0;
    std::atomic<bool> _shutDown{false};
    // Shutdown has done its part: from now a hold's end releases what the
    // ended host shared (before, Shutdown still talks to the host).
    std::atomic<bool> _shutDownOver{false};
    std::atomic<bool> _pastLimit{false};     // a wait ended by a time limit of the caller's
    std::atomic<ULONGLONG> _loadDeadline{0};  // GetTickCount64; 0: none
    // Held to release the mailboxes, and by the readers that do not hold
    // the lane (OutputCallsReturned, HandingOver). The system's slim lock:
    // the threads library's reader/writer lock leaves kernel objects behind
    // under Wine once it was taken exclusively.
    mutable platform::SlimLock _resourceUse;
    bool _released = false;                  // guarded by _resourceUse
    std::wstring _logPath;
};

}  // namespace kestrom::aviutl::plugins::bridge
