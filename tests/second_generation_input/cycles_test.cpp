// Repeated use of second-generation plug-ins leaves nothing behind: every
// cycle loads and sets up the DLL, opens a multi-track file, reads a PA64
// frame and float audio, closes and lets the DLL go, each on a thread of its
// own (COM is entered on each).

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "kestrom/aviutl/plugins.hpp"
#include "plugin_abi/second_generation_input_codes.hpp"
#include "robust_support/process_resources.hpp"
#include "support/test_input2_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::TestHosting;
using kestrom::aviutl::plugins::testing::MeasureGrowth;
using kestrom::aviutl::plugins::testing::StaysFlat;
using kestrom::aviutl::plugins::testing::TestInput2Dll;

// The plug-in is described once, before measuring, so that whatever grows later comes from the
// cycles themselves. Both streams need conversion, PA64 to BGRA and six-channel 44.1 kHz float to
// 48 kHz stereo, which takes the conversion buffers and the converter through every cycle too.
TEST(SecondGenerationCycles, LoadOpenReadAndReleaseLeaveMemoryAndHandlesFlat) {
    TestInput2Dll dll;
    auto& c = dll.Control();
    c.tableFlag = 1 | 2 | 32;
    c.videoTracks = 2;
    c.audioTracks = 1;
    c.infoNeedsTrackSelection = true;
    c.infoFlag = 1 | 2;
    c.n = 5;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 64;
    header.biHeight = 48;
    header.biBitCount = 64;
    header.biCompression = abi2::kFourccPa64;
    std::memcpy(c.imageFormat, &header, sizeof header);
    c.provideImageFormat = true;
    const std::vector<std::uint8_t> pixels(64 * 48 * 8, 0x80);
    c.frameData = TestBytes(c, pixels.data(), pixels.size());
    c.frameBytes = static_cast<std::int32_t>(pixels.size());
    WAVEFORMATEX format{};
    format.wFormatTag = abi2::kWaveFormatIeeeFloat;
    format.nChannels = 6;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 32;
    format.nBlockAlign = 24;
    format.nAvgBytesPerSec = 44100 * 24;
    std::memcpy(c.audioFormat, &format, sizeof format);
    c.provideAudioFormat = true;
    const std::vector<float> samples(6 * 44100, 0.25f);
    c.audioData = TestBytes(c, samples.data(), samples.size() * sizeof(float));
    c.audioSamplesStored = 44100;
    c.audioBlockAlign = 24;
    c.audioN = 44100;

    // 10 warm-up cycles and two windows of 150 make i run from 0 to 309. The last audio read
    // starts at 30900 and ends at 35700, inside the 48000 positions of the one-second track; i % 2
    // and i % 5 stay within the two video tracks and five frames.
    const auto growth = MeasureGrowth(10, 150, [&](int i) {
        // Joined at once, so the thread has finished before the next cycle or measurement and the
        // captured references stay valid. A failing ASSERT leaves only this inner lambda; the
        // plug-in object is still destroyed and the remaining cycles run.
        std::thread([&] {
            InputPlugin plugin(dll.Path().c_str(), TestHosting());
            ASSERT_TRUE(plugin.OpenMediaFile(L"cycle.mkv", i % 2, 0));
            ASSERT_NE(plugin.ReadMediaFileImage(i % 5), nullptr);
            ASSERT_NE(plugin.ReadMediaFileAudio(i * 100, 4800), nullptr);
            ASSERT_TRUE(plugin.CloseMediaFile());
        }).join();
        // Keeps the recorded calls from piling up over the cycles.
        dll.ClearLog();
    });
    // With the default limits, one handle leaked per cycle gives 150 against 4, and one lost 64 x
    // 48 BGRA frame per cycle about 1.8 MB against 512 KB.
    EXPECT_TRUE(StaysFlat(growth));
}

}  // namespace
