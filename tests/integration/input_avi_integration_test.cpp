// InputPlugin driving the AVI input plug-in on clips ffmpeg made: Wine's own
// Cinepak decompressor and Wine's ACM do the decoding and the conversion to
// 48 kHz 16-bit stereo, and the results are compared with ffmpeg's decode of
// the same files. The 32-bit build runs avi_input.aui, which hands the
// stored frames and audio to the library; the 64-bit build the
// second-generation avi_input.aui2, which decodes them itself through the
// same system services before the library converts what it hands over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "avi_input_plugin/reference_files.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "support/beside_exe.hpp"

namespace {

using kestrom::aviutl::plugins::HasFlag;
using kestrom::aviutl::plugins::InputMediaFlags;
using kestrom::aviutl::plugins::InputPlugin;
using kestrom::aviutl::plugins::testing::BesideExe;
using namespace avi_reference;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 10;

std::unique_ptr<InputPlugin> OpenClip(const std::string& name) {
    auto plugin = std::make_unique<InputPlugin>(BesideExe(sizeof(void*) == 8 ? L"avi_input.aui2" : L"avi_input.aui").c_str());
    EXPECT_TRUE(plugin->OpenMediaFile(DataPath(name).c_str())) << name;
    return plugin;
}

TEST(AviThroughInputPlugin, CinepakFramesReadInOrderMatchFfmpegsDecode) {
    const Bytes reference = ReadFile("cinepak_ima48.bgra");
    ASSERT_EQ(reference.size(), std::size_t{kWidth} * kHeight * 4 * kFrames);
    std::unique_ptr<InputPlugin> plugin = OpenClip("cinepak_ima48.avi");
    const auto info = plugin->MediaFileInfo();
    ASSERT_TRUE(info);
    EXPECT_TRUE(HasFlag(info->InputTypes(), InputMediaFlags::Video | InputMediaFlags::Audio));
    EXPECT_EQ(info->InputImageWidth(), kWidth);
    EXPECT_EQ(info->InputImageHeight(), kHeight);
    EXPECT_EQ(info->InputImageFrameRateBase(), 10);
    EXPECT_EQ(info->InputImageFrameRateScale(), 1);
    ASSERT_EQ(info->InputImageFrameCount(), kFrames);

    // Both decoders turn Cinepak's Y, U, V into RGB by the codec's own
    // integer formula, so they should agree to a unit or two of rounding
    // (measured: at most 1, mean 0.04); a wrong row order, a shifted or
    // stale frame differs by tens to hundreds on a test pattern. Alpha is
    // left out: a decompressor's fourth byte is its own.
    int worst = 0;
    for (int n = 0; n < kFrames; ++n) {
        const InputPlugin::Buffer frame = plugin->ReadMediaFileImage(n);
        ASSERT_TRUE(frame) << "frame " << n;
        ASSERT_GE(frame->size(), std::size_t{kWidth} * kHeight * 4);
        const std::uint8_t* expected = reference.data() + std::size_t{kWidth} * kHeight * 4 * n;
        int largest = 0;
        long long total = 0;
        for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight * 4; ++i) {
            if (i % 4 == 3) continue;
            const int d = std::abs(int((*frame)[i]) - int(expected[i]));
            largest = std::max(largest, d);
            total += d;
        }
        std::printf("frame %d: max |difference| %d, mean %.4f\n", n, largest,
                    double(total) / (kWidth * kHeight * 3));
        worst = std::max(worst, largest);
    }
    EXPECT_LE(worst, 2);
}

// Uncompressed frames take the Rgb path, so every frame is ffmpeg's to the
// bit: blue, green and red (alpha is 255 from these sources, which ffmpeg
// keeps as stored for 32 bits).
class UncompressedThroughInputPlugin : public ::testing::TestWithParam<const char*> {};

TEST_P(UncompressedThroughInputPlugin, EveryFrameIsFfmpegsDecode) {
    constexpr int kOddWidth = 161, kOddHeight = 121;
    constexpr std::size_t kFrameBytes = std::size_t{kOddWidth} * kOddHeight * 4;
    const std::string name = GetParam();
    const Bytes reference = ReadFile(name + ".bgra");
    ASSERT_EQ(reference.size(), kFrameBytes * kFrames);
    std::unique_ptr<InputPlugin> plugin = OpenClip(name + ".avi");
    ASSERT_EQ(plugin->MediaFileInfo()->InputImageWidth(), kOddWidth);
    ASSERT_EQ(plugin->MediaFileInfo()->InputImageHeight(), kOddHeight);
    for (int n : {0, 7, 3, 9}) {
        const InputPlugin::Buffer frame = plugin->ReadMediaFileImage(n);
        ASSERT_TRUE(frame) << "frame " << n;
        ASSERT_EQ(frame->size(), kFrameBytes);
        int differing = 0;
        for (std::size_t i = 0; i < kFrameBytes; ++i) {
            differing += i % 4 != 3 && (*frame)[i] != reference[kFrameBytes * n + i];
        }
        EXPECT_EQ(differing, 0) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, UncompressedThroughInputPlugin,
                         testing::Values("raw_bgr24_161", "raw_bgra_161", "raw_rgb555le_161", "raw_pal8_161"),
                         [](const auto& info) { return std::string(info.param); });

struct Comparison {
    double correlation;
    double relativeRmsError;  // RMS of the difference over RMS of the reference
    int maxDifference;
};

// Compares the first `count` samples of both, leaving out `edge` samples at
// each end where resamplers start and stop differently.
Comparison Compare(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& theirs,
                   std::size_t edge) {
    const std::size_t count = std::min(ours.size(), theirs.size());
    double sxy = 0, sxx = 0, syy = 0, sdd = 0;
    int maxDifference = 0;
    for (std::size_t i = edge; i + edge < count; ++i) {
        const double x = ours[i], y = theirs[i];
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
        sdd += (x - y) * (x - y);
        maxDifference = std::max(maxDifference, std::abs(ours[i] - theirs[i]));
    }
    return {sxy / std::sqrt(sxx * syy), std::sqrt(sdd / syy), maxDifference};
}

// 48 kHz stereo s16 read in pieces of `piece` samples.
std::vector<std::int16_t> ReadAll(InputPlugin& plugin, int piece) {
    const int count = plugin.MediaFileInfo()->InputAudioSampleCount();
    std::vector<std::int16_t> all;
    for (int at = 0; at < count; at += piece) {
        const int length = std::min(piece, count - at);
        const InputPlugin::Buffer buffer = plugin.ReadMediaFileAudio(at, length);
        EXPECT_TRUE(buffer) << "at " << at;
        if (!buffer) break;
        const auto* samples = reinterpret_cast<const std::int16_t*>(buffer->data());
        all.insert(all.end(), samples, samples + 2 * length);
    }
    return all;
}

struct AudioCase {
    const char* clip;
    const char* reference;  // ffmpeg's decode at 48 kHz stereo s16
    int sourceRate;
    int sourceSamples;      // what the plug-in declares
    double minCorrelation;
    double maxRelativeRmsError;
};

class AudioThroughInputPlugin : public testing::TestWithParam<AudioCase> {};

TEST_P(AudioThroughInputPlugin, MatchesFfmpegsDecodeAt48kHzStereo) {
    const AudioCase& c = GetParam();
    const std::vector<std::int16_t> reference = ReadS16(c.reference);
    ASSERT_FALSE(reference.empty());
    std::unique_ptr<InputPlugin> plugin = OpenClip(c.clip);
    const auto info = plugin->MediaFileInfo();
    ASSERT_TRUE(info);
    ASSERT_TRUE(HasFlag(info->InputTypes(), InputMediaFlags::Audio));
    EXPECT_EQ(info->InputAudioSampleCount(), static_cast<std::int32_t>(std::int64_t{c.sourceSamples} * 48000 / c.sourceRate));

    // One read of everything, and reads of 100 ms as a player makes them.
    for (const int piece : {info->InputAudioSampleCount(), 4800}) {
        const std::vector<std::int16_t> ours = ReadAll(*plugin, piece);
        ASSERT_EQ(ours.size(), std::size_t(2) * info->InputAudioSampleCount());
        for (int channel = 0; channel < 2; ++channel) {
            std::vector<std::int16_t> a, b;
            for (std::size_t i = channel; i < ours.size(); i += 2) a.push_back(ours[i]);
            for (std::size_t i = channel; i < reference.size(); i += 2) b.push_back(reference[i]);
            const Comparison result = Compare(a, b, 64);
            std::printf("%s, reads of %d, channel %d: correlation %.6f, RMS error %.4f of the signal's, "
                        "max |difference| %d\n",
                        c.clip, piece, channel, result.correlation, result.relativeRmsError, result.maxDifference);
            EXPECT_GE(result.correlation, c.minCorrelation);
            EXPECT_LE(result.relativeRmsError, c.maxRelativeRmsError);
        }
    }
}

// Bounds. IMA ADPCM at 48 kHz stereo needs no resampling: only the decoders'
// rounding differs (see the plug-in's own tests), measured at correlation
// 1.000000 and an RMS error of 0.07% of the signal's RMS; bound 0.999 and 1%.
// 8-bit mono at 44.1 kHz is resampled by Wine's ACM PCM converter, a simple
// interpolating rate change, against ffmpeg's windowed-sinc resampler; they
// differ by the interpolation error on the 3.1 kHz tone, measured at
// correlation 0.9987 and 5.1% RMS; bound 0.99 and 10%. A real fault - the
// wrong rate, a read at the wrong position, a lost piece, silence - drops
// the correlation far below 0.9 and makes the error the signal's own size.
// 32-bit integer and float stereo at 44.1 kHz, which the library turns into
// 16-bit PCM before Wine's converter changes the rate: the same
// interpolation error, measured at correlation 0.99983 / 0.99865 and 1.8% /
// 5.2% RMS for the 440 Hz and 1250 Hz channels; bound 0.99 and 10%. 5.1 at
// 48 kHz needs no rate change, so the library's mix is compared with
// ffmpeg's own downmix (-ac 2, the same ITU matrix, scaled alike): measured
// at most 1 apart (rounding), correlation 1.000000, 0.01% RMS; bound 0.9999
// and 0.1%. A wrong weight, a channel taken from the wrong place or a mix
// left unscaled is tens of percent off.
INSTANTIATE_TEST_SUITE_P(
    Clips, AudioThroughInputPlugin,
    testing::Values(AudioCase{"cinepak_ima48.avi", "cinepak_ima48.audio.s16", 48000, 48816, 0.999, 0.01},
                    AudioCase{"bgr24_pcm8.avi", "bgr24_pcm8.audio48.s16", 44100, 44100, 0.99, 0.1},
                    // Formats the system converter refuses; the library makes
                    // 16-bit PCM of them first (see below).
                    AudioCase{"pcm_s32_44.avi", "pcm_s32_44.audio48.s16", 44100, 44100, 0.99, 0.1},
                    AudioCase{"pcm_f32_44.avi", "pcm_f32_44.audio48.s16", 44100, 44100, 0.99, 0.1},
                    AudioCase{"pcm_s16_51.avi", "pcm_s16_51.audio48.s16", 48000, 48000, 0.9999, 0.001}),
    [](const auto& info) { return std::string(info.param.clip).substr(0, std::string(info.param.clip).find('.')); });

}  // namespace
