// Audio of second-generation plug-ins: 16-bit PCM and 32-bit float of any
// channel count, read through InputPlugin as 48 kHz 16-bit stereo.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins.hpp"
#include "support/audio_in_blocks.hpp"
#include "support/test_input2_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::TestHosting;
using kestrom::aviutl::plugins::testing::TestInput2Control;
using kestrom::aviutl::plugins::testing::TestInput2Dll;
namespace audio_blocks = kestrom::aviutl::plugins::testing::audio_blocks;

// Makes the plug-in offer one audio track in the given format; it has to run before OpenMediaFile
// for the library to see it. `samples` counts positions across all channels, not single values, so
// `data` must hold samples * channels * bits / 8 bytes: 480 positions of six-channel 32-bit float
// are 480 * 24 = 11520.
void DescribeAudio(TestInput2Control& c, WORD tag, WORD channels, DWORD rate, WORD bits, const void* data,
                   std::int32_t samples) {
    WAVEFORMATEX format{};
    format.wFormatTag = tag;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    // The later fields and the size given to TestBytes build on this, so it is set first.
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    std::memcpy(c.audioFormat, &format, sizeof format);
    c.audioFormatSize = sizeof format;
    c.provideAudioFormat = true;
    c.infoFlag = 2;
    c.audioN = samples;
    c.audioData = TestBytes(c, data, static_cast<std::size_t>(samples) * format.nBlockAlign);
    c.audioSamplesStored = samples;
    c.audioBlockAlign = format.nBlockAlign;
}

// Left half of the 4-byte stereo pair at position i; memcpy lifts the 16-bit value out of the byte
// buffer without an aligned or typed read. There is no bounds check, so i must be below size / 4.
std::int16_t Left(const InputPlugin::Buffer& audio, std::size_t i) {
    std::int16_t v;
    std::memcpy(&v, audio->data() + 4 * i, 2);
    return v;
}
std::int16_t Right(const InputPlugin::Buffer& audio, std::size_t i) {
    std::int16_t v;
    std::memcpy(&v, audio->data() + 4 * i + 2, 2);
    return v;
}

// The left values rise by 30 per position, so a read shifted by even one position fails the
// comparison.
TEST(SecondGenerationAudio, StereoPcmAt48kHzPassesAsItIs) {
    TestInput2Dll dll;
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 1000; ++i) {
        samples.push_back(static_cast<std::int16_t>(i * 30 - 15000));
        samples.push_back(static_cast<std::int16_t>(-i * 7));
    }
    DescribeAudio(dll.Control(), WAVE_FORMAT_PCM, 2, 48000, 16, samples.data(), 1000);
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"pcm.wav"));
    EXPECT_EQ(plugin.MediaFileInfo()->InputAudioSampleCount(), 1000);
    const auto audio = plugin.ReadMediaFileAudio(100, 500);
    ASSERT_NE(audio, nullptr);
    // `samples` holds single values, so position 100 begins at element 200; 500 positions of 4
    // bytes are compared.
    EXPECT_EQ(std::memcmp(audio->data(), samples.data() + 200, 500 * 4), 0);
    EXPECT_EQ(dll.Lines("audio"), std::vector<std::string>{"audio 100 500"});
}

// The source samples the plug-in was asked for, from 0 on without a gap:
// where they end (-1 when a request leaves a gap before it).
int AskedWithoutGap(const std::vector<std::string>& lines) {
    int end = 0;
    for (const std::string& line : lines) {
        int start = -1;
        int length = -1;
        if (std::sscanf(line.c_str(), "audio %d %d", &start, &length) != 2 || start > end) return -1;
        end = std::max(end, start + length);
    }
    return end;
}

// Consecutive reads at another rate ask for the source samples they need
// once, with no gap: none is skipped between reads.
TEST(SecondGenerationAudio, PcmAtAnotherRateIsAskedForWithoutGapsBetweenReads) {
    TestInput2Dll dll;
    std::vector<std::int16_t> samples(44100 * 2, 1000);
    DescribeAudio(dll.Control(), WAVE_FORMAT_PCM, 2, 44100, 16, samples.data(), 44100);
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"pcm.wav"));
    EXPECT_EQ(plugin.MediaFileInfo()->InputAudioSampleCount(), 48000);
    for (int start : {0, 100, 200}) ASSERT_NE(plugin.ReadMediaFileAudio(start, 100), nullptr);
    // Output sample 299 lies at source sample 274.6: 275 and the one after
    // it, for the interpolation, have been asked for.
    EXPECT_GE(AskedWithoutGap(dll.Lines("audio")), 276);
    EXPECT_EQ(dll.Lines("audio").size(), 1u) << "the three reads ask for what the first asked for";
    for (int start = 300; start < 48000; start += 1601) ASSERT_NE(plugin.ReadMediaFileAudio(start, 1601), nullptr);
    EXPECT_EQ(AskedWithoutGap(dll.Lines("audio")), 44100);
    EXPECT_EQ(plugin.ReadMediaFileAudio(0, 0)->size(), 1u);
}

class SecondGenerationAudioInBlocks : public ::testing::TestWithParam<audio_blocks::BlockCase> {};

// Blocks of any sizes give the samples of one read, for every common rate,
// 16-bit PCM through the system converter and float through the library's
// conversion to 16-bit PCM first.
TEST_P(SecondGenerationAudioInBlocks, GiveTheSamplesOfOneRead) {
    const audio_blocks::BlockCase& c = GetParam();
    TestInput2Dll dll;
    const std::vector<std::uint8_t> tone = audio_blocks::ToneBytes(c);
    DescribeAudio(dll.Control(), c.isFloat ? WORD{3} /* IEEE float */ : WORD{WAVE_FORMAT_PCM}, 1, c.rate, c.isFloat ? 32 : 16,
                  tone.data(), static_cast<std::int32_t>(c.rate));
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"tone.wav"));
    audio_blocks::ExpectBlocksLikeOnePiece(plugin, c);
}

INSTANTIATE_TEST_SUITE_P(Rates, SecondGenerationAudioInBlocks, ::testing::ValuesIn(audio_blocks::Cases()),
                         [](const auto& info) { return audio_blocks::NameOf(info.param); });

// The scale is 32768, so 0.5 gives 16384, while 1.0 would give 32768 and is clipped to 32767.
// Values out of range and infinity clip to the nearest end, and NaN becomes silence.
TEST(SecondGenerationAudio, StereoFloatBecomesTheNearest16BitValues) {
    TestInput2Dll dll;
    const std::vector<float> samples = {0.0f, 1.0f, -1.0f, 0.5f, 0.25f, -0.5f, 2.0f, -3.0f, NAN, INFINITY};
    // Ten floats make five stereo positions.
    DescribeAudio(dll.Control(), 3, 2, 48000, 32, samples.data(), 5);
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"float.wav"));
    const auto audio = plugin.ReadMediaFileAudio(0, 5);
    ASSERT_NE(audio, nullptr);
    const std::int16_t expected[10] = {0, 32767, -32768, 16384, 8192, -16384, 32767, -32768, 0, 32767};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Left(audio, i), expected[2 * i]) << i;
        EXPECT_EQ(Right(audio, i), expected[2 * i + 1]) << i;
    }
}

// 5.1 float, as real readers deliver it in a plain 18-byte record: mixed
// down to stereo; front left alone reaches the left side only.
TEST(SecondGenerationAudio, SixChannelFloatIsMixedDownToStereo) {
    TestInput2Dll dll;
    std::vector<float> samples(6 * 480, 0.0f);
    for (int i = 0; i < 480; ++i) samples[6 * i] = 1.0f;  // FL
    DescribeAudio(dll.Control(), 3, 6, 48000, 32, samples.data(), 480);
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"surround.mkv"));
    const auto audio = plugin.ReadMediaFileAudio(0, 480);
    ASSERT_NE(audio, nullptr);
    // A step of 97 samples positions 0, 97, 194, 291 and 388, spread over the whole read.
    for (std::size_t i = 0; i < 480; i += 97) {
        EXPECT_NEAR(Left(audio, i), 13573, 2) << i;  // 32768 / (1 + 1/sqrt(2) + 1/sqrt(2))
        EXPECT_EQ(Right(audio, i), 0) << i;
    }
}

TEST(SecondGenerationAudio, FloatAtAnotherRateIsConvertedByTheSystemConverterAfterwards) {
    TestInput2Dll dll;
    std::vector<float> samples(2 * 44100, 0.5f);
    DescribeAudio(dll.Control(), 3, 2, 44100, 32, samples.data(), 44100);
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"float.wav"));
    const auto audio = plugin.ReadMediaFileAudio(0, 4800);
    ASSERT_NE(audio, nullptr);
    EXPECT_GE(AskedWithoutGap(dll.Lines("audio")), 4410);
    // A constant stays that constant through the rate change.
    EXPECT_NEAR(Left(audio, 2400), 16384, 64);
    EXPECT_NEAR(Right(audio, 2400), 16384, 64);
}

TEST(SecondGenerationAudio, ShortDeliveriesEndInSilenceAndFailuresGiveNull) {
    TestInput2Dll dll;
    std::vector<std::int16_t> samples(2 * 1000, 1234);
    DescribeAudio(dll.Control(), WAVE_FORMAT_PCM, 2, 48000, 16, samples.data(), 1000);
    // The plug-in hands over at most 10 positions per read, so a request for 20 is half filled: 9
    // is the last real position and 10 the first silent one.
    dll.Control().deliverLimit = 10;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"pcm.wav"));
    const auto audio = plugin.ReadMediaFileAudio(0, 20);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(Left(audio, 9), 1234);
    EXPECT_EQ(Left(audio, 10), 0);
    EXPECT_EQ(Right(audio, 19), 0);
    // Changed while the file is open; the same range that was just read must now give null, not
    // the earlier audio or silence.
    dll.Control().readAudioResult = 0;
    EXPECT_EQ(plugin.ReadMediaFileAudio(0, 20), nullptr);
}

}  // namespace
