#pragma once

// Small AVI files of the checker's own, so that a reader of AVI can be
// checked with nothing else at hand: 24-bit RGB video (biSizeImage 0, as
// uncompressed RGB may have it) and YUY2 video, each with 16-bit PCM stereo.

#include <string>
#include <vector>

#include "check_report.hpp"

namespace plugin_check {

// Writes the files into `folder`, adds a check a file, and returns the paths
// of those written.
std::vector<std::wstring> WriteMediaSamples(const std::wstring& folder, CheckReport& report);

// The figures of the files, for the checks of what a reader describes.
inline constexpr int kSampleWidth = 64;
inline constexpr int kSampleHeight = 48;
inline constexpr int kSampleFrames = 10;
inline constexpr int kSampleRate = 10;  // frames a second
inline constexpr int kSampleAudioRate = 48000;

}  // namespace plugin_check
