#pragma once

// A program this process starts and owns: created suspended, put into a job
// object that ends it when the job's last handle closes (so it never
// outlives this process, even one that is killed), then resumed. Whenever
// the program ends (by itself, a crash, or Terminate) the whole job is
// ended with it, so nothing the program started outlives it either.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/kernel_handle.hpp"

namespace kestrom::aviutl::plugins::platform {

class ChildProcess {
public:
    ChildProcess() noexcept = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    // Ends the program and its job if they still run.
    ~ChildProcess();

    // Starts `program` with `arguments` (appended to its quoted path) and no
    // inherited handles. Empty on failure, with the system's error code in
    // `error`.
    static ChildProcess Start(const std::wstring& program, const std::wstring& arguments, DWORD& error) noexcept;

    explicit operator bool() const noexcept { return static_cast<bool>(_process); }
    HANDLE Handle() const noexcept { return _process.get(); }
    DWORD Id() const noexcept { return _id; }

    // Duplicates `handle` of this process into the child; the value it has
    // there, or nothing on failure. `closeSource` closes this process's copy.
    std::optional<std::uint64_t> GiveHandle(HANDLE handle, bool closeSource) const noexcept;

    // Waits at most `milliseconds` for the program to end.
    bool WaitForExit(DWORD milliseconds) const noexcept;
    // Its exit status; nothing while it runs.
    std::optional<DWORD> ExitCode() const noexcept;
    // Ends it and every process of its job at once (the program: nothing
    // when it already ended) and waits for the program's end.
    void Terminate(UINT exitCode) noexcept;

private:
    // The system's wait for the program's end, which ends the job.
    void WatchEnd() noexcept;
    void StopWatching() noexcept;

    KernelHandle _job;
    KernelHandle _process;
    HANDLE _endWatch = nullptr;
    DWORD _id = 0;
};

// The full path of the module (DLL or program) holding this code.
std::wstring ThisModulePath();
// The full path of the program of this process.
std::wstring ProgramPath();

}  // namespace kestrom::aviutl::plugins::platform
