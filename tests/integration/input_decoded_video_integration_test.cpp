// InputPlugin driving the AVI input plug-in on inter-frame clips ffmpeg
// wrote: key frames every 30 (MS Video 1) or 10 (Cinepak) frames and delta
// frames between, and a Cinepak clip with empty "drop" chunks where its
// source skipped frames. Wine's own decompressors decode them: in the 32-bit
// build the library's (Wine's MS Video 1 refuses every 32-bit output form,
// so the library decodes to 16 bits, the decompressor's own form), in the
// 64-bit build the second-generation avi_input.aui2 itself. Delta frames come
// out right only when the decompressor has seen the frames before them, in
// order. Every read is compared with ffmpeg's decode of that frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "avi_input_plugin/reference_files.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "support/beside_exe.hpp"
#include "support/test_hosting.hpp"

namespace {

using kestrom::aviutl::plugins::InputPlugin;
using kestrom::aviutl::plugins::testing::BesideExe;
using kestrom::aviutl::plugins::testing::TestHosting;
using namespace avi_reference;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 90;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;

// A frame decoded without the frames it builds on, a stale or shifted frame,
// or a wrong row order differs by tens to hundreds on the test pattern.
struct Clip {
    const char* name;
    int largest;  // bound on the largest |difference| of a channel
    double mean;  // bound on the mean |difference| over blue, green and red
};

// MS Video 1: Wine's 16-bit pixels, widened from 5 to 8 bits per channel as
// ffmpeg widens them, agree to that rounding at most (measured: identical).
// Cinepak: both decoders turn its Y, U, V into RGB by the codec's own integer
// formula (measured: at most 1, mean below 0.05).
const Clip kClips[] = {{"msvideo1_g30", 7, 4.0}, {"cinepak_g10", 2, 0.2}, {"cinepak_drops_g10", 2, 0.2}};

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

class DecodedVideo : public ::testing::TestWithParam<Clip> {
protected:
    void SetUp() override {
        const std::string name = GetParam().name;
        reference = ReadFile(name + ".avi.bgra");
        ASSERT_EQ(reference.size(), kFrameBytes * kFrames);
        plugin = std::make_unique<InputPlugin>(
            BesideExe(sizeof(void*) == 8 ? L"avi_input.aui2" : L"avi_input.aui").c_str(), TestHosting());
        ASSERT_TRUE(plugin->OpenMediaFile(DataPath(name + ".avi").c_str()));
        ASSERT_EQ(plugin->MediaFileInfo()->InputImageFrameCount(), kFrames);
    }

    void ReadAndCompare(const std::vector<int>& order) {
        Difference worst;
        for (int n : order) {
            const InputPlugin::Buffer frame = plugin->ReadMediaFileImage(n);
            ASSERT_TRUE(frame) << "frame " << n;
            ASSERT_EQ(frame->size(), kFrameBytes);
            const Difference d = Compare(frame, reference, n);
            EXPECT_LE(d.largest, GetParam().largest) << "frame " << n;
            EXPECT_LE(d.mean, GetParam().mean) << "frame " << n;
            worst.largest = std::max(worst.largest, d.largest);
            worst.mean = std::max(worst.mean, d.mean);
        }
        std::printf("%s, %zu reads: max |difference| %d, largest mean %.4f\n", GetParam().name, order.size(),
                    worst.largest, worst.mean);
    }

    Bytes reference;
    std::unique_ptr<InputPlugin> plugin;
};

TEST_P(DecodedVideo, FramesReadInOrderMatchFfmpegsDecode) {
    std::vector<int> order(kFrames);
    for (int n = 0; n < kFrames; ++n) order[n] = n;
    ReadAndCompare(order);
}

// Jumps forward and back, across key frames, onto them and just past them,
// the same frame twice, and (in the clip with drop chunks) onto empty chunks
// after key and delta frames.
TEST_P(DecodedVideo, FramesReadOutOfOrderMatchFfmpegsDecode) {
    ReadAndCompare({45, 10, 89, 44, 44, 0, 31, 30, 29, 61, 3, 3, 4, 1, 16, 15, 60});
}

// Every frame a step back from the last: each read decodes forward from a
// key frame before it.
TEST_P(DecodedVideo, FramesReadBackwardsMatchFfmpegsDecode) {
    std::vector<int> order(kFrames);
    for (int n = 0; n < kFrames; ++n) order[n] = kFrames - 1 - n;
    ReadAndCompare(order);
}

INSTANTIATE_TEST_SUITE_P(Clips, DecodedVideo, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<Clip>& info) { return std::string(info.param.name); });

}  // namespace
