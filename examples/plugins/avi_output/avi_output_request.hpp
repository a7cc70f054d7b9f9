#pragma once

// One output job as the writer sees it, whichever generation of host runs
// it: the job's values and the host's callbacks. Each table adapter fills
// one from its own record (first generation: 32-bit, ANSI path; second
// generation: 64-bit, UTF-16 path, format codes on every request).

#include <cstdint>
#include <functional>
#include <string>

namespace kestrom::examples::avi_output {

// typeFlags bits, the same in both generations.
inline constexpr int kRequestVideo = 1;
inline constexpr int kRequestAudio = 2;

struct AviOutputRequest {
    int typeFlags = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    int frameRateBase = 0;
    int frameRateScale = 0;
    int frameCount = 0;
    int audioSampleRate = 0;
    int audioChannel = 0;
    int audioSampleCount = 0;
    int audioSampleSize = 0;  // bytes per sample frame of 16-bit PCM
    std::wstring savePath;    // empty when the host gave none

    // Empty members are callbacks the host does not offer.
    std::function<const void*(int frame)> getVideo;                      // 24-bit BGR, bottom row first
    std::function<const void*(int frame, std::uint32_t fourcc)> getVideoEx;
    std::function<const void*(int start, int length, int* readed)> getAudio;  // 16-bit PCM
    std::function<bool()> isAbort;
    std::function<void(int now, int total)> restTimeDisp;
    std::function<int(int frame)> getFlag;  // bit 1: key frame
};

}  // namespace kestrom::examples::avi_output
