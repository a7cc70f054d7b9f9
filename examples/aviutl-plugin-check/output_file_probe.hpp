#pragma once

// The video frames and audio samples in a written AVI or WAV file: ffprobe's
// decoded counts when ffprobe.exe is on PATH, otherwise what the file's own
// RIFF chunks hold (video chunks in the movi lists, audio bytes over the
// block size), so that the check runs under Wine, where the Linux ffprobe
// cannot be started.

#include <cstdint>
#include <optional>
#include <string>

namespace plugin_check {

struct ProbedCounts {
    std::optional<std::int64_t> frames;
    std::optional<std::int64_t> samples;
};

// Nothing when ffprobe.exe is not at hand or cannot read the file; `why` says which.
std::optional<ProbedCounts> ProbeWithFfprobe(const std::wstring& file, int timeoutMilliseconds, std::string& why);

// Nothing when the file is no RIFF AVI or WAVE file; `why` says what is wrong.
std::optional<ProbedCounts> CountRiffChunks(const std::wstring& file, std::string& why);

}  // namespace plugin_check
