#pragma once

// What ffprobe counts in a written AVI or WAV file: its video frames and
// audio samples. ffprobe is looked for on PATH, as ffprobe.exe or, under
// Wine, as the Linux program (which Wine starts as it is).

#include <cstdint>
#include <optional>
#include <string>

namespace plugin_check {

struct ProbedCounts {
    std::optional<std::int64_t> frames;
    std::optional<std::int64_t> samples;
};

// Nothing when ffprobe is not at hand or cannot read the file; `why` says which.
std::optional<ProbedCounts> ProbeWithFfprobe(const std::wstring& file, int timeoutMilliseconds, std::string& why);

}  // namespace plugin_check
