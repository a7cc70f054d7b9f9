/*
 * Reads a process's handle count and memory from the process itself and counts its threads in a
 * system-wide snapshot. The search for a host walks a process snapshot and keeps the latest
 * started live child whose program name fits, measuring each better candidate while its handle is
 * open; threads are counted once, for the final choice. A figure that can't be read stays empty,
 * so a caller can tell it from a small one.
 */
#include "host_figures.hpp"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cwctype>
#include <string>

namespace plugin_check {

namespace {

// Lower case, as Windows file names ignore case; a prefix match, so whatever follows the prefix,
// ".exe" included, is accepted.
bool IsHostProgram(const wchar_t* exeName) {
    std::wstring name(exeName);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    return name.rfind(L"kestrom-aviutl-host", 0) == 0;
}

// Joins the FILETIME halves into one number, so a later start compares as larger; 0, the oldest,
// when the times can't be read.
std::uint64_t CreationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// A failed snapshot is INVALID_HANDLE_VALUE, whereas a failed OpenProcess is null, hence two owner
// types.
struct Snapshot {
    HANDLE handle;
    explicit Snapshot(DWORD flags) : handle(::CreateToolhelp32Snapshot(flags, 0)) {}
    ~Snapshot() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
};

struct ProcessHandle {
    HANDLE handle;
    explicit ProcessHandle(DWORD id)
        : handle(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id)) {}
    ~ProcessHandle() {
        if (handle != nullptr) ::CloseHandle(handle);
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
};

HostFigures FiguresOf(DWORD id, HANDLE process) {
    HostFigures figures;
    figures.processId = id;
    DWORD handles = 0;
    if (::GetProcessHandleCount(process, &handles) && handles > 0) figures.handles = handles;
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
        figures.committedBytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
    }
    return figures;
}

// The snapshot's thread count of a process can lag; count the threads themselves.
void CountThreads(HostFigures& figures) {
    const Snapshot threads(TH32CS_SNAPTHREAD);
    if (threads.handle == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 thread{};
    // Thread32First fails unless the size is set.
    thread.dwSize = sizeof thread;
    std::uint32_t count = 0;
    // The thread snapshot covers the whole system, so the owner has to be compared.
    for (BOOL more = ::Thread32First(threads.handle, &thread); more; more = ::Thread32Next(threads.handle, &thread)) {
        count += thread.th32OwnerProcessID == figures.processId ? 1 : 0;
    }
    if (count > 0) figures.threads = count;
}


}  // namespace

std::optional<HostFigures> MeasureNewestHost() {
    const Snapshot processes(TH32CS_SNAPPROCESS);
    if (processes.handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const DWORD self = ::GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::optional<HostFigures> newest;
    std::uint64_t newestTime = 0;
    for (BOOL more = ::Process32FirstW(processes.handle, &entry); more; more = ::Process32NextW(processes.handle, &entry)) {
        if (entry.th32ParentProcessID != self || !IsHostProgram(entry.szExeFile)) continue;
        const ProcessHandle process(entry.th32ProcessID);
        if (process.handle == nullptr) continue;
        DWORD exitCode = 0;
        // An ended process can still be listed and opened while someone holds a handle to it.
        if (::GetExitCodeProcess(process.handle, &exitCode) && exitCode != STILL_ACTIVE) continue;
        const std::uint64_t created = CreationTime(process.handle);
        // On equal times the later entry wins.
        if (newest && created < newestTime) continue;
        newest = FiguresOf(entry.th32ProcessID, process.handle);
        newestTime = created;
    }
    if (newest) CountThreads(*newest);
    return newest;
}

std::optional<HostFigures> MeasureThisProcess() {
    HostFigures figures = FiguresOf(::GetCurrentProcessId(), ::GetCurrentProcess());
    CountThreads(figures);
    return figures;
}

}  // namespace plugin_check
