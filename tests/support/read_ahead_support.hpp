#pragma once

// Shared by the read-ahead tests of both plug-in generations.

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_event.hpp"

namespace kestrom::aviutl::plugins::testing {

// The sample at which frame n ends at 30000/1001 frames per second.
inline std::int32_t FrameEnd(std::int32_t n) {
    return static_cast<std::int32_t>(std::int64_t{n} * 48000 * 1001 / 30000);
}

// What the plug-in saw, one line per log entry: the call, its arguments,
// its answer and the checksum of what it was handed (addresses and threads
// left out, which differ between jobs).
template <typename Dll>
std::vector<std::string> Seen(const Dll& dll) {
    std::vector<std::string> seen;
    for (const auto& e : dll.Log()) {
        seen.push_back(std::to_string(e.call) + " " + std::to_string(e.a) + " " + std::to_string(e.b) + " " +
                       std::to_string(e.c) + " -> " + std::to_string(e.result) + " [" + std::to_string(e.dataSize) +
                       " " + std::to_string(e.checksum) + "]");
    }
    return seen;
}

}  // namespace kestrom::aviutl::plugins::testing
