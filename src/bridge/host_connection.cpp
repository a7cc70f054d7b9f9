#include "bridge/host_connection.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

#include "bridge/host_liveness.hpp"
#include "bridge/message_body.hpp"
#include "plugin_log_sink.hpp"

namespace kestrom::aviutl::plugins::bridge {

namespace {

constexpr std::uint64_t kFirstSectionBytes = 1u << 20;

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring WithSlash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder;
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

thread_local HostConnection::ServingFrame* HostConnection::tServing = nullptr;

HostConnection::ServeState* HostConnection::ServedHere() const noexcept {
    for (const ServingFrame* frame = tServing; frame != nullptr; frame = frame->outer) {
        if (frame->connection == this) return frame->state;
    }
    return nullptr;
}

platform::SharedSection* HostConnection::ServingSection() const noexcept {
    ServeState* const served = ServedHere();
    if (served == nullptr) return _section.get();
    return served->pending ? served->pending.get() : served->section.get();
}

bool HostConnection::AwaitSectionMapped(Mailbox& mailbox, ServeState& state, HostLiveness& alive) {
    Message confirmed;
    ChannelOutcome outcome = Await(mailbox, confirmed, alive);
    if (outcome == ChannelOutcome::Done && confirmed.kind != MessageKind::SectionMapped)
        outcome = ChannelOutcome::Malformed;
    if (outcome != ChannelOutcome::Done) {
        Break(outcome);
        return false;
    }
    if (confirmed.status != AnswerStatus::Ok || !confirmed.body.empty()) {
        // The two sides would work on different sections from now on.
        HostFault none = HostFault::None;
        _fault.compare_exchange_strong(none, HostFault::SectionNotMapped);
        _process.Terminate(1);
        return false;
    }
    // The main section too, unless the lane went to another thread, which
    // gives the host a new one.
    _lane.Locked([&] {
        if (!state.laneLost) _section = state.pending;
        state.section = std::move(state.pending);
        state.pending.reset();
    });
    const platform::PipeWaits waits{INFINITE, _process.Handle(), _cancel.get()};
    outcome = mailbox.Send(MessageKind::SectionMapped, AnswerStatus::Ok, {}, waits);
    if (outcome != ChannelOutcome::Done) {
        Break(outcome);
        return false;
    }
    return true;
}

void HostConnection::LimitLoad(DWORD milliseconds) noexcept {
    _loadDeadline = milliseconds == 0 ? 0 : ::GetTickCount64() + milliseconds;
}

ULONGLONG HostConnection::RequestDeadline(bool unlimited) const noexcept {
    const ULONGLONG load = _loadDeadline;
    if (load != 0) return load;
    if (unlimited || _timeouts.callMilliseconds == 0) return 0;
    return ::GetTickCount64() + _timeouts.callMilliseconds;
}

std::uint32_t HostConnection::OutputCallsReturned() const noexcept {
    const std::lock_guard use(_resourceUse);
    return _released ? 0 : _mailbox.OutputCallsReturned();
}

void HostConnection::ReleaseIfEnded() noexcept {
    if (!Broken()) return;
    // A Shutdown under way may still let the host exit cleanly.
    if (_shutDown && !_shutDownOver) return;
    // Only with the lane free: no request of any thread reads them then.
    const std::uint64_t ticket = _lane.TakeIfFree();
    if (ticket == 0) return;
    {
        // Nor a callback's rest in the leftover mailbox.
        const std::unique_lock leftovers(_leftoverUse, std::try_to_lock);
        if (leftovers) {
            // A broken connection's host is ended already but for a clean
            // exit of its own; what its plug-in started ends now.
            _process.Terminate(1);
            const std::lock_guard use(_resourceUse);
            if (!_released) {
                _released = true;
                _section.reset();
                _mailbox = Mailbox();
                _leftovers = Mailbox();
            }
        }
    }
    _lane.Give(ticket);
}

const wchar_t* HostProgramName(HostBitness bitness) noexcept {
    return bitness == HostBitness::Bits32 ? L"kestrom-aviutl-host32.exe" : L"kestrom-aviutl-host64.exe";
}

std::wstring FindHostProgram(HostBitness bitness, const std::wstring& folder) {
    const std::wstring name = HostProgramName(bitness);
    if (!folder.empty()) {
        const std::wstring path = WithSlash(folder) + name;
        return IsFile(path) ? path : std::wstring();
    }
    for (const std::wstring& candidate : {FolderOf(platform::ThisModulePath()), FolderOf(platform::ProgramPath())}) {
        if (candidate.empty()) continue;
        const std::wstring path = candidate + name;
        if (IsFile(path)) return path;
    }
    return {};
}

bool HostConnection::Start(const std::wstring& program, const HostTimeouts& timeouts) {
    _timeouts = timeouts;
    if (!_cancel) {
        _fault = HostFault::NotStarted;
        return false;
    }
    platform::PrivatePipeServer server = platform::CreatePrivatePipe();
    if (!server.end || program.empty()) {
        _startError = program.empty() ? ERROR_FILE_NOT_FOUND : ::GetLastError();
        _fault = HostFault::NotStarted;
        return false;
    }
    _process = platform::ChildProcess::Start(program, L"--pipe " + server.name, _startError);
    if (!_process) {
        _fault = HostFault::NotStarted;
        return false;
    }
    // One time limit for the whole start: the greeting's every step counts.
    const ULONGLONG started = ::GetTickCount64();
    DWORD startLimit = _timeouts.startMilliseconds;
    if (const ULONGLONG load = _loadDeadline; load != 0) {
        const DWORD loadLeft = load > started ? static_cast<DWORD>(load - started) : 0;
        // A start that runs out of the load's time is past the caller's limit.
        if (loadLeft <= startLimit) {
            startLimit = loadLeft;
            _pastLimit = true;
        }
    }
    const platform::PipeWaits startWaits{startLimit, _process.Handle(), _cancel.get()};
    const platform::WaitOutcome accepted = platform::AcceptPipeClient(server.end, _process.Id(), startWaits);
    if (accepted != platform::WaitOutcome::Done) {
        Break(ToChannelOutcome(accepted));
        return false;
    }
    Channel channel(std::move(server.end));

    // The host watches this process through a handle of its own, so that it
    // ends when the caller ends, even if the job could not hold it.
    _section = std::make_shared<platform::SharedSection>(
        platform::SharedSection::Create(kSectionDataOffset + kFirstSectionBytes));
    HANDLE self = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0);
    platform::KernelHandle ownSelf(self);
    _mailbox = Mailbox::Create();
    _leftovers = Mailbox::Create();
    const auto sectionThere = *_section ? _process.GiveHandle(_section->Handle(), false) : std::nullopt;
    const auto selfThere = ownSelf ? _process.GiveHandle(ownSelf.get(), false) : std::nullopt;
    const auto mailboxThere = _mailbox ? _process.GiveHandle(_mailbox.SectionHandle(), false) : std::nullopt;
    const auto toHostThere = _mailbox ? _process.GiveHandle(_mailbox.ToHostEvent(), false) : std::nullopt;
    const auto toCallerThere = _mailbox ? _process.GiveHandle(_mailbox.ToCallerEvent(), false) : std::nullopt;
    const auto leftoversThere = _leftovers ? _process.GiveHandle(_leftovers.SectionHandle(), false) : std::nullopt;
    const auto leftToHostThere = _leftovers ? _process.GiveHandle(_leftovers.ToHostEvent(), false) : std::nullopt;
    const auto leftToCallerThere = _leftovers ? _process.GiveHandle(_leftovers.ToCallerEvent(), false) : std::nullopt;
    if (!sectionThere || !selfThere || !mailboxThere || !toHostThere || !toCallerThere || !leftoversThere ||
        !leftToHostThere || !leftToCallerThere) {
        _startError = ::GetLastError();
        _fault = HostFault::NotStarted;
        return false;
    }
    BodyWriter hello;
    hello.Put<std::uint64_t>(*sectionThere).Put<std::uint64_t>(_section->Size()).Put<std::uint64_t>(*selfThere);
    hello.Put<std::uint64_t>(*mailboxThere).Put<std::uint64_t>(*toHostThere).Put<std::uint64_t>(*toCallerThere);
    hello.Put<std::uint64_t>(*leftoversThere).Put<std::uint64_t>(*leftToHostThere);
    hello.Put<std::uint64_t>(*leftToCallerThere);
    Message answer;
    // The greeting alone goes over the pipe; it is closed after it.
    ChannelOutcome greeted =
        channel.Send(MessageKind::Hello, AnswerStatus::Ok, hello.Bytes(), platform::WaitsLeft(startWaits, started));
    if (greeted == ChannelOutcome::Done) greeted = channel.Receive(answer, platform::WaitsLeft(startWaits, started));
    if (greeted == ChannelOutcome::Done && answer.kind != MessageKind::Hello) greeted = ChannelOutcome::Malformed;
    if (greeted != ChannelOutcome::Done) {
        Break(greeted);
        return false;
    }
    BodyReader reader(answer.body);
    _hostPointerBits = reader.Get<std::uint32_t>();
    if (answer.status != AnswerStatus::Ok || !reader.Complete() || (_hostPointerBits != 32 && _hostPointerBits != 64)) {
        Break(ChannelOutcome::Malformed);
        return false;
    }
    _pastLimit = false;
    return true;
}

bool HostConnection::TakeLog(const Message& message, const platform::PipeWaits& waits, ChannelOutcome& outcome) {
    if (message.kind != MessageKind::HostLog) return false;
    BodyReader reader(message.body);
    const auto level = reader.Get<std::int32_t>();
    const std::wstring text = reader.GetText();
    if (reader.Complete()) {
        const bool known = level >= static_cast<std::int32_t>(PluginLogLevel::Log) &&
                           level <= static_cast<std::int32_t>(PluginLogLevel::Verbose);
        DeliverPluginLog(_logPath, known ? static_cast<PluginLogLevel>(level) : PluginLogLevel::Log, text);
    }
    outcome = _mailbox.Send(MessageKind::HostLog, AnswerStatus::Ok, {}, waits);
    return true;
}

ChannelOutcome HostConnection::Await(Mailbox& mailbox, Message& message, HostLiveness& alive, ULONGLONG deadline) {
    const platform::PipeWaits ends{INFINITE, _process.Handle(), _cancel.get()};
    for (;;) {
        platform::PipeWaits slice = alive.Slice(ends);
        if (deadline != 0) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= deadline) {
                _pastLimit = true;
                return ChannelOutcome::TimedOut;
            }
            if (deadline - now < slice.milliseconds) slice.milliseconds = static_cast<DWORD>(deadline - now);
        }
        const ChannelOutcome outcome = mailbox.Receive(message, slice);
        if (outcome != ChannelOutcome::TimedOut || alive.Expired()) return outcome;
    }
}

bool HostConnection::Exchange(MessageKind kind, std::span<const std::uint8_t> body, Message& answer,
                              DWORD milliseconds, ULONGLONG deadline) {
    if (Broken()) return false;
    // The limit is the heartbeat's: the plug-in's messages are no sign of
    // life, and a host that sends them without end but does not beat does
    // not keep the call alive.
    HostLiveness alive(_mailbox, milliseconds);
    const platform::PipeWaits waits{milliseconds, _process.Handle(), _cancel.get()};
    ChannelOutcome outcome = _mailbox.Send(kind, AnswerStatus::Ok, body, waits);
    if (outcome == ChannelOutcome::Done) _answerOwed = kind;
    while (outcome == ChannelOutcome::Done) {
        outcome = Await(_mailbox, answer, alive, deadline);
        if (outcome != ChannelOutcome::Done || !TakeLog(answer, waits, outcome)) break;
        if (outcome == ChannelOutcome::Done && alive.Expired()) outcome = ChannelOutcome::TimedOut;
    }
    if (outcome == ChannelOutcome::Done) _answerOwed.reset();
    if (outcome == ChannelOutcome::Done && answer.kind != kind) outcome = ChannelOutcome::Malformed;
    if (outcome != ChannelOutcome::Done) {
        Break(outcome);
        return false;
    }
    return true;
}

bool HostConnection::Request(MessageKind kind, std::span<const std::uint8_t> body, Message& answer, bool unlimited) {
    const RequestLaneHold hold = HoldLane();
    if (!hold) return false;
    return Exchange(kind, body, answer, unlimited ? INFINITE : _timeouts.answerMilliseconds,
                    RequestDeadline(unlimited));
}

bool HostConnection::EnsureSectionData(std::uint64_t bytes) {
    const RequestLaneHold hold = HoldLane();
    if (!hold || Broken()) return false;
    if (_section->Size() - kSectionDataOffset >= bytes) return true;
    std::uint64_t size = _section->Size() * 2;
    if (size < kSectionDataOffset + bytes) size = kSectionDataOffset + bytes;
    return ReplaceSection(size);
}

bool HostConnection::FitSectionData(std::uint64_t bytes) {
    const RequestLaneHold hold = HoldLane();
    if (!hold || Broken()) return false;
    const std::uint64_t data = _section->Size() - kSectionDataOffset;
    if (data < bytes) return EnsureSectionData(bytes);
    if (data <= kFirstSectionBytes || data / 4 <= bytes) return true;
    const std::uint64_t size = std::max(kFirstSectionBytes, kSectionDataOffset + bytes);
    // A smaller one that cannot be made leaves the larger one in use.
    try {
        return ReplaceSection(size) || !Broken();
    } catch (const std::bad_alloc&) {
        return true;
    }
}

bool HostConnection::ReplaceSection(std::uint64_t size) {
    auto fresh = std::make_shared<platform::SharedSection>(platform::SharedSection::Create(size));
    const auto there = *fresh ? _process.GiveHandle(fresh->Handle(), false) : std::nullopt;
    if (!there) return false;  // out of memory: the connection stays sound
    BodyWriter change;
    change.Put<std::uint64_t>(*there).Put<std::uint64_t>(size);
    Message answer;
    if (!Exchange(MessageKind::SectionChanged, change.Bytes(), answer, _timeouts.answerMilliseconds,
                  RequestDeadline(false)))
        return false;
    if (answer.status != AnswerStatus::Ok || !answer.body.empty()) {
        // The two sides would work on different sections from now on.
        HostFault none = HostFault::None;
        _fault.compare_exchange_strong(none, HostFault::SectionNotMapped);
        _process.Terminate(1);
        return false;
    }
    // The host has let go of the old section; so does this side (a job
    // that still uses it keeps its own reference).
    _section = std::move(fresh);
    return true;
}

bool HostConnection::RequestServing(MessageKind kind, std::span<const std::uint8_t> body, Message& answer,
                                    const Serve& serve, const std::function<bool()>& idle, DWORD idleMilliseconds,
                                    JobCallbackState& watch) {
    const RequestLaneHold hold = HoldLane();
    if (!hold || Broken()) return false;
    watch._connection = this;
    ServeState state{.section = _section, .watch = &watch};
    const ServingFrame frame(this, &state);
    const platform::PipeWaits tick{idleMilliseconds, _process.Handle(), _cancel.get()};
    ChannelOutcome outcome = _mailbox.Send(kind, AnswerStatus::Ok, body, tick);
    if (outcome == ChannelOutcome::Done) _answerOwed = kind;
    // The host counts as not answering once its heartbeat has stood still
    // for the limit and it asked nothing meanwhile; its plug-in's messages
    // are no sign of life.
    HostLiveness alive(_mailbox, _timeouts.answerMilliseconds);
    ULONGLONG receivedAt = ::GetTickCount64();
    ULONGLONG idledAt = receivedAt;
    // Runs `idle`; false when it ended the host.
    const auto stillWanted = [&] {
        idledAt = ::GetTickCount64();
        if (idle()) return true;
        HostFault none = HostFault::None;
        _fault.compare_exchange_strong(none, HostFault::ShutDown);
        _process.Terminate(1);
        return false;
    };
    while (outcome == ChannelOutcome::Done) {
        outcome = _mailbox.Receive(answer, tick);
        if (outcome == ChannelOutcome::TimedOut) {
            if (alive.Expired()) break;
            if (!stillWanted()) return false;
            outcome = ChannelOutcome::Done;
            continue;
        }
        if (outcome != ChannelOutcome::Done) break;
        receivedAt = ::GetTickCount64();
        if (answer.kind == kind) {
            _answerOwed.reset();
            return true;
        }
        // A host that calls back or logs without a pause still hears of an
        // end from another thread.
        const auto idleDue = [&] { return receivedAt - idledAt >= idleMilliseconds; };
        if (TakeLog(answer, tick, outcome)) {
            if (outcome == ChannelOutcome::Done && alive.Expired()) outcome = ChannelOutcome::TimedOut;
            if (outcome == ChannelOutcome::Done && idleDue() && !stillWanted()) return false;
            continue;
        }
        // One of the host's own requests; `serve` refuses one that breaks
        // the protocol by breaking the connection. The host may hand it over
        // meanwhile (its output call returned): then the lane is given up
        // here, unless another thread took it over already.
        BodyWriter reply;
        AnswerStatus status = AnswerStatus::Ok;
        _callbackOwed = true;
        _mailbox.LeftoverState().store(kCallbackServed);
        _lane.Locked([&] { _serving = &state; });
        watch._serving = true;
        serve(answer, reply, status);
        const bool handedOver = _lane.Locked([&] {
            _serving = nullptr;
            std::uint32_t served = kCallbackServed;
            if (state.laneLost) return true;
            if (_mailbox.LeftoverState().compare_exchange_strong(served, kNoCallbackServed)) return false;
            _lane.FreeLocked();
            state.laneLost = true;
            _handedOver = true;
            // The rest of the request goes through the leftover mailbox.
            _answerOwed.reset();
            _callbackOwed = false;
            return true;
        });
        if (handedOver) watch._handedOver = true;
        watch._serving = false;
        if (Broken()) return false;
        // A failed answer's section change is not read: the host keeps its section.
        if (status != AnswerStatus::Ok) _lane.Locked([&] { state.pending.reset(); });
        if (handedOver) return ServeLeftovers(answer, status, reply, kind, answer, serve, watch);
        if (idleDue() && !stillWanted()) return false;
        outcome = _mailbox.Send(answer.kind, status, reply.Bytes(), tick);
        if (outcome == ChannelOutcome::Done) _callbackOwed = false;
        // A callback answered is new work for the host; the time this side
        // took to serve it is not the host's.
        alive.Restart();
        if (outcome == ChannelOutcome::Done && state.pending && !AwaitSectionMapped(_mailbox, state, alive))
            return false;
    }
    Break(outcome);
    return false;
}

bool HostConnection::PrepareCallbackData(std::uint64_t bytes, BodyWriter& reply) {
    // Only a callback's answer hands a section over.
    ServeState* const served = ServedHere();
    platform::SharedSection* const serving = ServingSection();
    if (served == nullptr || serving == nullptr) {
        reply.PutBool(false);
        return false;
    }
    platform::SharedSection& section = *serving;
    if (section.Size() - kSectionDataOffset >= bytes) {
        reply.PutBool(false);
        return true;
    }
    std::uint64_t size = section.Size() * 2;
    if (size < kSectionDataOffset + bytes) size = kSectionDataOffset + bytes;
    auto larger = std::make_shared<platform::SharedSection>(platform::SharedSection::Create(size));
    const auto there = *larger ? _process.GiveHandle(larger->Handle(), false) : std::nullopt;
    if (!there) {
        reply.PutBool(false);
        return false;
    }
    // The abort flag and the rest of the control block move along.
    std::memcpy(larger->Data(), section.Data(), static_cast<std::size_t>(kSectionDataOffset));
    reply.PutBool(true).Put<std::uint64_t>(*there).Put<std::uint64_t>(size);
    // Used by this side for the answer; adopted once the host mapped it.
    _lane.Locked([&] { served->pending = std::move(larger); });
    return true;
}

std::span<std::uint8_t> HostConnection::CallbackSectionData() const noexcept {
    const platform::SharedSection* const section = ServingSection();
    if (section == nullptr || !*section) return {};
    return section->Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
}

std::span<std::uint8_t> HostConnection::WritableSectionData() const noexcept {
    if (!_section || !*_section) return {};
    return _section->Bytes().subspan(static_cast<std::size_t>(kSectionDataOffset));
}

SectionControl* HostConnection::Control() const noexcept {
    const platform::SharedSection* const section = ServingSection();
    return section != nullptr && *section ? reinterpret_cast<SectionControl*>(section->Data()) : nullptr;
}

std::span<const std::uint8_t> HostConnection::SectionData() const noexcept {
    if (!_section || !*_section) return {};
    return std::span<const std::uint8_t>(_section->Data(), static_cast<std::size_t>(_section->Size()))
        .subspan(static_cast<std::size_t>(kSectionDataOffset));
}

void HostConnection::Break(ChannelOutcome outcome) noexcept {
    HostFault fault = HostFault::BadAnswer;
    if (_shutDown) fault = HostFault::ShutDown;
    else if (_process.WaitForExit(outcome == ChannelOutcome::PeerEnded ? 1000 : 0)) fault = HostFault::Ended;
    else if (outcome == ChannelOutcome::TimedOut) fault = _pastLimit ? HostFault::TimeLimit : HostFault::NotAnswering;
    else if (outcome == ChannelOutcome::Cancelled) fault = HostFault::ShutDown;
    HostFault none = HostFault::None;
    _fault.compare_exchange_strong(none, fault);
    // A host that broke the protocol or stopped answering is not asked
    // again: it is ended now. At Shutdown it gets its grace period.
    if (fault != HostFault::Ended && fault != HostFault::ShutDown) _process.Terminate(1);
}

bool HostConnection::SettleAlternation(ULONGLONG deadline) {
    // The host waits for the answer to a callback of its: none can be
    // given now (the caller's code that makes it has gone).
    if (_callbackOwed) return false;
    const auto left = [deadline]() -> DWORD {
        const ULONGLONG now = ::GetTickCount64();
        return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    };
    // The cancel event stays set from here on: these waits do without it.
    while (_answerOwed) {
        const platform::PipeWaits waits{left(), _process.Handle(), nullptr};
        Message message;
        if (_mailbox.Receive(message, waits) != ChannelOutcome::Done) return false;
        if (message.kind == *_answerOwed) {
            _answerOwed.reset();
            break;
        }
        ChannelOutcome sent = ChannelOutcome::Done;
        if (message.kind == MessageKind::SectionMapped) {
            // The host says whether it mapped a callback's section: taken
            // as said, the job is ending.
            if (_mailbox.Send(message.kind, AnswerStatus::Ok, {}, waits) != ChannelOutcome::Done) return false;
            continue;
        }
        // Anything but a log line is a callback, which cannot be answered.
        if (!TakeLog(message, waits, sent) || sent != ChannelOutcome::Done) return false;
    }
    return true;
}

void HostConnection::Shutdown() noexcept {
    if (_shutDown.exchange(true)) return;
    if (!_process) {
        _shutDownOver = true;
        return;
    }
    // One grace period for everything: the running call's end, the Quit and
    // the exit.
    const ULONGLONG deadline = ::GetTickCount64() + _timeouts.graceMilliseconds;
    const auto left = [deadline]() -> DWORD {
        const ULONGLONG now = ::GetTickCount64();
        return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    };
    std::uint64_t ticket = _lane.Take(0, nullptr);
    if (ticket == 0) {
        // A request is running: end its wait, then take its place.
        ::SetEvent(_cancel.get());
        ticket = _lane.Take(left(), nullptr);
        if (ticket == 0) {
            // Its thread is still in the caller's code (a callback): the
            // host ends now, what it shared goes when that thread is done.
            _process.Terminate(1);
            HostFault none = HostFault::None;
            _fault.compare_exchange_strong(none, HostFault::ShutDown);
            _shutDownOver = true;
            ReleaseIfEnded();
            return;
        }
    }
    const RequestLaneHold lane(this, ticket);
    const HostFault fault = _fault;
    // A Quit only where the host reads it as a request: after the answer
    // of a cancelled request (the plug-in may still be inside it) and never
    // while the host waits for an answer of the caller's.
    if (_mailbox && (fault == HostFault::None || fault == HostFault::ShutDown) && SettleAlternation(deadline)) {
        const platform::PipeWaits waits{left(), _process.Handle(), nullptr};
        if (_mailbox.Send(MessageKind::Quit, AnswerStatus::Ok, {}, waits) == ChannelOutcome::Done) {
            Message answer;
            // The plug-in's messages at its release come before the answer
            // (bounded: a host that floods is ended at the deadline).
            for (int i = 0; i < 256; ++i) {
                const platform::PipeWaits more{left(), _process.Handle(), nullptr};
                if (_mailbox.Receive(answer, more) != ChannelOutcome::Done || answer.kind == MessageKind::Quit) break;
                ChannelOutcome sent = ChannelOutcome::Done;
                if (!TakeLog(answer, more, sent) || sent != ChannelOutcome::Done) break;
            }
        }
        _process.WaitForExit(left());
    }
    // Also after a clean exit: what the plug-in started ends with its host.
    _process.Terminate(1);
    HostFault none = HostFault::None;
    _fault.compare_exchange_strong(none, HostFault::ShutDown);
    // The lane's end releases the section and the mailboxes.
    _shutDownOver = true;
}

}  // namespace kestrom::aviutl::plugins::bridge
