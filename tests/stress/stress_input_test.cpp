// One InputPlugin through a long run of open, frame read, audio read and
// close cycles: every read gives the right bytes, and committed memory and
// handles stay flat from the first thousand cycles to the last.
//
// The default run is 100,000 cycles, every 50th of them on a file with
// audio: Wine's audio converter takes some 13 ms to open a stream, so audio
// in every cycle would take over 20 minutes. In the environment,
// KESTROM_STRESS_INPUT_CYCLES sets another count and
// KESTROM_STRESS_INPUT_AUDIO_EVERY another spacing (1: every cycle).

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "robust_support/process_resources.hpp"
#include "support/media_formats.hpp"
#include "support/test_input_dll.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
using Clock = std::chrono::steady_clock;

int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

TEST(InputStress, OpenReadCloseCyclesLeaveNothingBehind) {
    const int cycles = FromEnvironment("KESTROM_STRESS_INPUT_CYCLES", 100000);
    const int audioEvery = FromEnvironment("KESTROM_STRESS_INPUT_AUDIO_EVERY", 50);
    TestInputDll dll;
    // 16 x 8 24-bit frames (rows of 48 bytes), each frame one grey level;
    // 44.1 kHz stereo audio, so every read goes through a rate conversion.
    std::vector<std::uint8_t> frames(48 * 8 * 4);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::uint8_t>(16 + 32 * (i / (48 * 8)));
    std::vector<std::uint8_t> samples(4 * 44100, 0x10);
    DeclareVideo(dll.Control(), MakeBitmapHeader(16, 8, 24, BI_RGB), {}, frames, 48 * 8);
    DeclareAudio(dll.Control(), MakePcmFormat(44100, 2, 16), samples);

    InputPlugin plugin(dll.Path().c_str());
    const int checkpoints = 10;
    const int warmUp = std::min(1000, cycles / 10);
    std::vector<ProcessResources> marks;
    int failures = 0;
    const auto started = Clock::now();
    for (int i = 0; i < cycles && failures == 0; ++i) {
        if (i == warmUp || (i > warmUp && (i - warmUp) % ((cycles - warmUp) / checkpoints) == 0)) {
            marks.push_back(ProcessResources::Now());
        }
        if ((i & 127) == 0) dll.ClearLog();  // the plug-in's log has room for a few hundred calls
        const int frame = i % 4;
        const bool withAudio = i % audioEvery == 0;
        dll.Control().mediaTypeFlags = withAudio ? 3 : 1;
        if (!plugin.OpenMediaFile(L"stress.tst")) {
            ++failures;
            ADD_FAILURE() << "open " << i;
            break;
        }
        const auto image = plugin.ReadMediaFileImage(frame);
        const auto audio = plugin.ReadMediaFileAudio(i % 1000, 480);
        if (image == nullptr || image->size() != 16u * 8 * 4 || (*image)[0] != 16 + 32 * frame || (*image)[3] != 255 ||
            (withAudio ? audio == nullptr || audio->size() < 480u * 4 : audio != nullptr)) {
            ++failures;
            ADD_FAILURE() << "cycle " << i << ": a read gave a wrong result";
        }
        if (!plugin.CloseMediaFile()) {
            ++failures;
            ADD_FAILURE() << "close " << i;
        }
    }
    marks.push_back(ProcessResources::Now());
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    std::int64_t mostMemory = 0, mostHandles = 0;
    for (const ProcessResources& mark : marks) {
        mostMemory = std::max(mostMemory, mark.committedBytes - marks.front().committedBytes);
        mostHandles = std::max(mostHandles, mark.handles - marks.front().handles);
    }
    std::printf("%d open/read/close cycles (%d of them with audio) in %.1f s (%.0f per second); from cycle %d on, "
                "committed memory grew by at most %lld bytes (from %lld) and handles by at most %lld (from %lld)\n",
                cycles, (cycles + audioEvery - 1) / audioEvery, seconds, cycles / seconds, warmUp,
                static_cast<long long>(mostMemory),
                static_cast<long long>(marks.front().committedBytes), static_cast<long long>(mostHandles),
                static_cast<long long>(marks.front().handles));
    EXPECT_EQ(failures, 0);
    EXPECT_LE(mostMemory, 1 << 20);
    EXPECT_LE(mostHandles, 4);
    plugin.Dispose();
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

}  // namespace
