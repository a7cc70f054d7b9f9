#pragma once

// Plays the host's part in an output job: fills an OUTPUT_INFO, answers
// the plug-in's callbacks from prepared frames and audio, and records what
// the plug-in asked for. The callbacks carry no context, so one host is
// current at a time.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugin_abi/output_plugin_abi.hpp"

namespace kestrom::examples::avi_output::testing {

class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // The job. `info` is filled from these when Info() is called.
    int typeFlags = 0;
    int width = 0;
    int height = 0;
    int frameRateBase = 30;
    int frameRateScale = 1;
    int audioSampleRate = 0;
    int audioChannels = 0;
    int audioSampleSize = 0;  // bytes per sample frame
    int audioSampleCount = 0;
    std::string savePath;

    // Answers. Frame n of getVideo is bgrFrames[n], of getVideoEx yuy2Frames[n]
    // (when the plug-in asks for YUY2); audio comes out of `audio`.
    std::vector<std::vector<std::uint8_t>> bgrFrames;
    std::vector<std::vector<std::uint8_t>> yuy2Frames;
    std::vector<std::uint8_t> audio;
    std::vector<int> frameFlags;     // getFlag answers; missing frames answer 0
    int abortAfterFrames = -1;       // isAbort answers 1 once this many frames were fetched
    int nullFrameAt = -1;            // this frame's request returns null
    int maxSamplesPerDelivery = 0;   // 0: as many as asked for
    int samplesAvailable = -1;       // -1: all of `audio`; later requests get none
    int extraSamplesReported = 0;    // readed claims this many more than delivered

    // What the plug-in asked for.
    std::vector<std::pair<int, std::uint32_t>> videoRequests;  // frame, FOURCC (0 for getVideo)
    std::vector<std::pair<int, int>> audioRequests;            // start, length
    std::vector<std::pair<int, int>> progress;                 // now, total
    int abortPolls = 0;
    int flagRequests = 0;

    aviutl::plugins::abi::OUTPUT_INFO& Info();
    int CallbackCount() const {
        return static_cast<int>(videoRequests.size() + audioRequests.size() + progress.size()) + abortPolls +
               flagRequests;
    }

private:
    static void* KESTROM_CDECL GetVideo(int frame);
    static void* KESTROM_CDECL GetAudio(int start, int length, int* readed);
    static int KESTROM_CDECL IsAbort();
    static int KESTROM_CDECL RestTimeDisp(int now, int total);
    static int KESTROM_CDECL GetFlag(int frame);
    static int KESTROM_CDECL UpdatePreview();
    static void* KESTROM_CDECL GetVideoEx(int frame, std::uint32_t format);
    void* Frame(int frame, std::uint32_t format);

    aviutl::plugins::abi::OUTPUT_INFO _info{};
    std::vector<std::uint8_t> _silence = std::vector<std::uint8_t>(16);
};

}  // namespace kestrom::examples::avi_output::testing
