#pragma once

// What a process holds: committed private memory and open handles. Used to
// show that repeated operations leave nothing behind.
//
// Wine reports no PrivateUsage (it gives the same figure as PagefileUsage)
// and answers GetProcessHandleCount with 0, so the handle count falls back
// to the system's handle list, filtered by this process.

#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kestrom::aviutl::plugins::testing {

struct ProcessResources {
    std::int64_t committedBytes = 0;
    std::int64_t handles = 0;

    static ProcessResources Now() { return Of(::GetCurrentProcess()); }

    // Another process's, through a handle with PROCESS_QUERY_INFORMATION and
    // PROCESS_VM_READ.
    static ProcessResources Of(HANDLE process) {
        ProcessResources now;
        PROCESS_MEMORY_COUNTERS_EX memory{};
        memory.cb = sizeof memory;
        if (::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
            now.committedBytes = static_cast<std::int64_t>(memory.PrivateUsage != 0 ? memory.PrivateUsage
                                                                                      : memory.PagefileUsage);
        }
        DWORD count = 0;
        now.handles = ::GetProcessHandleCount(process, &count) && count != 0 ? count
                                                                               : HandlesFromSystemList(::GetProcessId(process));
        return now;
    }

private:
    // SYSTEM_HANDLE_TABLE_ENTRY_INFO, as the system handle list holds it.
    struct HandleEntry {
        ULONG processId;
        UCHAR objectType;
        UCHAR flags;
        USHORT handle;
        PVOID object;
        ACCESS_MASK access;
    };

    static std::int64_t HandlesFromSystemList(DWORD processId) {
        using QueryFunc = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
        static const auto query = reinterpret_cast<QueryFunc>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
        if (query == nullptr) return -1;
        constexpr ULONG kSystemHandleInformation = 16;
        constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
        std::vector<std::uint8_t> buffer(1 << 16);
        ULONG needed = 0;
        NTSTATUS status;
        while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
               kInfoLengthMismatch) {
            buffer.resize(buffer.size() * 2);
        }
        if (status != 0) return -1;
        const ULONG entries = *reinterpret_cast<const ULONG*>(buffer.data());
        const auto* entry = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(ULONG_PTR));
        std::int64_t count = 0;
        for (ULONG i = 0; i < entries; ++i) count += entry[i].processId == processId;
        return count;
    }
};

// How much a repeated operation may grow the process: the allocator keeps
// some freed memory and Wine creates a few handles lazily, but a leak of a
// record, buffer or handle per repetition shows over the repetitions.
struct GrowthLimit {
    std::int64_t memoryBytes = 512 * 1024;
    std::int64_t handles = 4;
};

// Growth over two equal windows of repetitions, one after the other. A leak
// per repetition grows both; a one-off (a heap segment the allocator adds, a
// thread of the system's that ends late on a loaded machine) grows only one,
// so the smaller of the two is what counts.
struct ResourceGrowth {
    ProcessResources before, after;
    std::optional<ProcessResources> middle;  // set when measured over two windows
    int repetitions = 0;
    std::int64_t Memory() const {
        return Smaller([](const ProcessResources& r) { return r.committedBytes; });
    }
    std::int64_t Handles() const {
        return Smaller([](const ProcessResources& r) { return r.handles; });
    }

private:
    template <typename Read>
    std::int64_t Smaller(Read read) const {
        if (!middle) return read(after) - read(before);
        return std::min(read(*middle) - read(before), read(after) - read(*middle));
    }
};

// Runs `body` `warmUp` times (first uses load libraries and fill caches),
// then twice `repetitions` times, measuring before, between and after.
inline ResourceGrowth MeasureGrowth(int warmUp, int repetitions, const std::function<void(int)>& body) {
    for (int i = 0; i < warmUp; ++i) body(i);
    ResourceGrowth growth;
    growth.repetitions = repetitions;
    growth.before = ProcessResources::Now();
    for (int i = 0; i < repetitions; ++i) body(warmUp + i);
    growth.middle = ProcessResources::Now();
    for (int i = 0; i < repetitions; ++i) body(warmUp + repetitions + i);
    growth.after = ProcessResources::Now();
    return growth;
}

// The same for several processes at once (this one and its host
// processes, say): one growth per process, in the order of `processes`.
inline std::vector<ResourceGrowth> MeasureGrowthOf(const std::vector<HANDLE>& processes, int warmUp, int repetitions,
                                                   const std::function<void(int)>& body) {
    const auto now = [&] {
        std::vector<ProcessResources> all;
        for (HANDLE process : processes) all.push_back(ProcessResources::Of(process));
        return all;
    };
    for (int i = 0; i < warmUp; ++i) body(i);
    std::vector<ResourceGrowth> growth(processes.size());
    const std::vector<ProcessResources> before = now();
    for (int i = 0; i < repetitions; ++i) body(warmUp + i);
    const std::vector<ProcessResources> middle = now();
    for (int i = 0; i < repetitions; ++i) body(warmUp + repetitions + i);
    const std::vector<ProcessResources> after = now();
    for (std::size_t p = 0; p < processes.size(); ++p) growth[p] = {before[p], after[p], middle[p], repetitions};
    return growth;
}

inline ::testing::AssertionResult StaysFlat(const ResourceGrowth& growth, GrowthLimit limit = {}) {
    if (growth.before.handles < 0 || growth.after.handles < 0) {
        return ::testing::AssertionFailure() << "the handle count cannot be read";
    }
    if (growth.Memory() > limit.memoryBytes || growth.Handles() > limit.handles) {
        return ::testing::AssertionFailure()
               << "over " << growth.repetitions << " repetitions" << (growth.middle ? " (the smaller of two windows)" : "")
               << " committed memory grew by " << growth.Memory()
               << " bytes (limit " << limit.memoryBytes << ") and handles by " << growth.Handles() << " (limit "
               << limit.handles << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kestrom::aviutl::plugins::testing
