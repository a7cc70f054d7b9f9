#pragma once

// What a plug-in's host process holds: its threads, handles and committed
// memory, for the open/read/close cycles. The host is the newest child
// process of this one that runs a host program of the library (each plug-in
// object has one host of its own, started with the object), so no library
// internals are needed to find it.

#include <cstdint>
#include <optional>

namespace plugin_check {

struct HostFigures {
    std::uint32_t processId = 0;
    std::optional<std::uint32_t> threads;
    std::optional<std::uint32_t> handles;
    std::optional<std::uint64_t> committedBytes;  // private bytes
};

// Nothing when no host process of this process runs.
std::optional<HostFigures> MeasureNewestHost();
// The same figures of this process (the filter checks run the filter here).
std::optional<HostFigures> MeasureThisProcess();

}  // namespace plugin_check
