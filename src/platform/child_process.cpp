#include "platform/child_process.hpp"

#include <vector>

namespace kestrom::aviutl::plugins::platform {

namespace {

std::wstring ModulePath(HMODULE module) {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        // A result as long as the buffer means a cut path: 260 in a buffer of 260 leads to another
        // try with 520, while 259 leaves room for the terminator and is taken.
        const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return std::wstring(path.data(), length);
        path.resize(path.size() * 2);
    }
}

KernelHandle KillOnCloseJob() noexcept {
    KernelHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) job.reset();
    return job;
}

// Runs on a thread of the system's pool when the program has ended: the
// processes it started (an external encoder, a helper) end with it.
VOID CALLBACK EndJob(PVOID job, BOOLEAN /*timedOut*/) { ::TerminateJobObject(static_cast<HANDLE>(job), 1); }

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : _job(std::move(other._job)), _process(std::move(other._process)), _endWatch(other._endWatch), _id(other._id) {
    other._endWatch = nullptr;
    other._id = 0;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this == &other) return *this;
    Terminate(1);
    StopWatching();
    _job = std::move(other._job);
    _process = std::move(other._process);
    _endWatch = other._endWatch;
    _id = other._id;
    other._endWatch = nullptr;
    other._id = 0;
    return *this;
}

ChildProcess::~ChildProcess() {
    Terminate(1);
    StopWatching();
}

void ChildProcess::WatchEnd() noexcept {
    // The job's handle stays open until the wait is stopped (StopWatching
    // waits for a callback under way), so the callback never meets a
    // closed one.
    if (!::RegisterWaitForSingleObject(&_endWatch, _process.get(), &EndJob, _job.get(), INFINITE,
                                       WT_EXECUTEONLYONCE | WT_EXECUTEINWAITTHREAD))
        _endWatch = nullptr;
}

void ChildProcess::StopWatching() noexcept {
    if (_endWatch == nullptr) return;
    ::UnregisterWaitEx(_endWatch, INVALID_HANDLE_VALUE);
    _endWatch = nullptr;
}

ChildProcess ChildProcess::Start(const std::wstring& program, const std::wstring& arguments, DWORD& error) noexcept {
    ChildProcess child;
    error = 0;
    KernelHandle job = KillOnCloseJob();
    if (!job) {
        error = ::GetLastError();
        return child;
    }
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    // A start that fails for want of resources (Wine under heavy load says
    // ERROR_INTERNAL_ERROR now and then) is tried twice more; a missing or
    // unfit program fails at once.
    for (int attempt = 0;; ++attempt) {
        if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                             CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &created)) {
            break;
        }
        error = ::GetLastError();
        const bool transient = error == ERROR_INTERNAL_ERROR || error == ERROR_NOT_ENOUGH_MEMORY ||
                               error == ERROR_NO_SYSTEM_RESOURCES || error == ERROR_COMMITMENT_LIMIT;
        if (!transient || attempt == 2) return child;
        ::Sleep(100);
    }
    error = 0;
    KernelHandle process(created.hProcess);
    KernelHandle thread(created.hThread);
    // Into the job before it runs a single instruction: nothing it starts
    // escapes the job either.
    if (!::AssignProcessToJobObject(job.get(), process.get())) {
        error = ::GetLastError();
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), 5000);
        return child;
    }
    ::ResumeThread(thread.get());
    child._job = std::move(job);
    child._process = std::move(process);
    child._id = created.dwProcessId;
    child.WatchEnd();
    return child;
}

std::optional<std::uint64_t> ChildProcess::GiveHandle(HANDLE handle, bool closeSource) const noexcept {
    HANDLE there = nullptr;
    // DUPLICATE_CLOSE_SOURCE closes the source even when the duplication fails, so with
    // `closeSource` the caller must not use or close `handle` afterwards, whatever the result.
    const DWORD options = DUPLICATE_SAME_ACCESS | (closeSource ? DUPLICATE_CLOSE_SOURCE : 0);
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, _process.get(), &there, 0, FALSE, options)) return std::nullopt;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(there));
}

bool ChildProcess::WaitForExit(DWORD milliseconds) const noexcept {
    return !_process || ::WaitForSingleObject(_process.get(), milliseconds) == WAIT_OBJECT_0;
}

std::optional<DWORD> ChildProcess::ExitCode() const noexcept {
    // Asking the wait first tells a running program from one that ended with status 259, which
    // GetExitCodeProcess also reports for a running one.
    if (!_process || !WaitForExit(0)) return std::nullopt;
    DWORD code = 0;
    if (!::GetExitCodeProcess(_process.get(), &code)) return std::nullopt;
    return code;
}

void ChildProcess::Terminate(UINT exitCode) noexcept {
    if (!_process) return;
    // The job first: the program and whatever it started end together,
    // also when the program itself has ended already.
    if (_job) ::TerminateJobObject(_job.get(), exitCode);
    if (!WaitForExit(0)) {
        ::TerminateProcess(_process.get(), exitCode);
        ::WaitForSingleObject(_process.get(), 5000);
    }
}

std::wstring ThisModulePath() {
    HMODULE module = nullptr;
    // Its address lies inside this module, which is how the system finds the module; the reference
    // count stays unchanged, so nothing has to be freed.
    static const int anchor = 0;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&anchor), &module))
        return {};
    return ModulePath(module);
}

std::wstring ProgramPath() { return ModulePath(nullptr); }

}  // namespace kestrom::aviutl::plugins::platform
