// InputPlugin driving the AVI input plug-in on an MS Video 1 clip ffmpeg
// wrote with a key frame every 30 frames and delta frames between. Wine's
// own MS Video 1 decompressor refuses every 32-bit output form, so the
// library decodes to 16 bits, the decompressor's own form; delta frames come out right only when
// the decompressor has seen the frames before them, in order. Every read
// is compared with ffmpeg's decode of that frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "avi_input_plugin/reference_files.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "support/beside_exe.hpp"

namespace {

using kestrom::aviutl::plugins::InputPlugin;
using kestrom::aviutl::plugins::testing::BesideExe;
using namespace avi_reference;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 90;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Blue, green and red against ffmpeg's frame; alpha is the decompressor's own.
Difference Compare(const InputPlugin::Buffer& frame, const Bytes& reference, int n) {
    Difference d;
    long long total = 0;
    const std::uint8_t* expected = reference.data() + kFrameBytes * n;
    for (std::size_t i = 0; i < kFrameBytes; ++i) {
        if (i % 4 == 3) continue;
        const int delta = std::abs(int((*frame)[i]) - int(expected[i]));
        d.largest = std::max(d.largest, delta);
        total += delta;
    }
    d.mean = double(total) / (kWidth * kHeight * 3);
    return d;
}

class MsVideo1 : public ::testing::Test {
protected:
    void SetUp() override {
        reference = ReadFile("msvideo1_g30.avi.bgra");
        ASSERT_EQ(reference.size(), kFrameBytes * kFrames);
        plugin = std::make_unique<InputPlugin>(BesideExe(L"avi_input.aui").c_str());
        ASSERT_TRUE(plugin->OpenMediaFile(DataPath("msvideo1_g30.avi").c_str()));
        ASSERT_EQ(plugin->MediaFileInfo()->InputImageFrameCount(), kFrames);
    }

    // Wine's decoder gives its own 16-bit form, which the library widens
    // from 5 to 8 bits per channel as ffmpeg does, so the two should agree
    // to the rounding of that widening at most (measured: identical); a frame
    // decoded without the frames it builds on, a stale or shifted frame, or
    // a wrong row order differs by tens to hundreds on the test pattern.
    void ReadAndCompare(const std::vector<int>& order) {
        for (int n : order) {
            const InputPlugin::Buffer frame = plugin->ReadMediaFileImage(n);
            ASSERT_TRUE(frame) << "frame " << n;
            ASSERT_EQ(frame->size(), kFrameBytes);
            const Difference d = Compare(frame, reference, n);
            std::printf("frame %d: max |difference| %d, mean %.4f\n", n, d.largest, d.mean);
            EXPECT_LE(d.largest, 7) << "frame " << n;
            EXPECT_LE(d.mean, 4.0) << "frame " << n;
        }
    }

    Bytes reference;
    std::unique_ptr<InputPlugin> plugin;
};

TEST_F(MsVideo1, FramesReadInOrderMatchFfmpegsDecode) {
    std::vector<int> order(kFrames);
    for (int n = 0; n < kFrames; ++n) order[n] = n;
    ReadAndCompare(order);
}

TEST_F(MsVideo1, FramesReadOutOfOrderMatchFfmpegsDecode) { ReadAndCompare({45, 10, 89, 44, 44, 0}); }

}  // namespace
