// Reading audio as 48 kHz 16-bit stereo through the system audio converter.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>

#include "support/media_formats.hpp"
#include "support/test_input_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
using ::testing::ElementsAre;

using Bytes = std::vector<std::uint8_t>;

// Googletest builds a fresh fixture for each test, so settings made through the control block and
// the request log do not carry over. Tests declare a source, open it, read at 48 kHz stereo
// 16-bit, then compare the bytes with the source or the log with the expected requests.
class AudioRead : public ::testing::Test {
protected:
    std::unique_ptr<InputPlugin> Open(const WAVEFORMATEX& format, std::size_t sampleCount) {
        // nBlockAlign is the bytes of one sample over all channels: 1000 samples of 16-bit stereo
        // take 4000 bytes. The fill gives 1 to 251, so a zero byte in a result cannot have come
        // from the source.
        samples.resize(sampleCount * format.nBlockAlign);
        // Distinct, non-zero 16-bit values so that every sample is recognisable.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(1 + i % 251);
        DeclareAudio(dll.Control(), format, samples);
        auto plugin = std::make_unique<InputPlugin>(dll.Path().c_str(), TestHosting());
        EXPECT_TRUE(plugin->OpenMediaFile(L"sound.tst"));
        // Whatever opening logged is dropped, so tests can match the whole log against their own
        // reads.
        dll.ClearLog();
        return plugin;
    }

    // Declared before the DLL object, so it is destroyed after it.
    Bytes samples;
    TestInputDll dll;
};

TEST_F(AudioRead, SourceAt48kHzStereo16BitComesBackUnchanged) {
    auto plugin = Open(MakePcmFormat(48000, 2, 16), 1000);
    auto audio = plugin->ReadMediaFileAudio(100, 200);
    ASSERT_NE(audio, nullptr);
    ASSERT_GE(audio->size(), 800u);
    // Four bytes per sample: position 100 starts at byte 400, and 200 samples are 800 bytes.
    EXPECT_TRUE(std::equal(audio->begin(), audio->begin() + 800, samples.begin() + 400));
    EXPECT_THAT(dll.Log(), ElementsAre("audio 100 200"));
}

// Consecutive reads at another rate ask for the source samples they need
// with no gap: none is skipped between reads.
TEST_F(AudioRead, ConsecutiveReadsAt44100AskForTheSourceSamplesWithoutGaps) {
    auto plugin = Open(MakePcmFormat(44100, 1, 8), 8000);
    // The jump from 300 to 4000 matters: in source samples that is about 276 to 3675, and the loop
    // below fails unless that stretch is requested too.
    for (int start : {0, 100, 200, 4000, 4100}) ASSERT_NE(plugin->ReadMediaFileAudio(start, 100), nullptr);
    int end = 0;
    for (const std::string& entry : dll.Log()) {
        int start = -1;
        int length = -1;
        ASSERT_EQ(std::sscanf(entry.c_str(), "audio %d %d", &start, &length), 2) << entry;
        EXPECT_LE(start, end) << entry << ": a gap before it";
        // Requests may overlap, so the furthest end counts, not the latest one.
        end = std::max(end, start + length);
    }
    // Output sample 4199 lies at source sample 3857.8: 3858 and the one
    // after it, for the interpolation, have been asked for.
    EXPECT_GE(end, 3860);
}

TEST_F(AudioRead, LengthZeroGivesOneZeroByteWithoutCallingThePlugin) {
    auto plugin = Open(MakePcmFormat(48000, 2, 16), 100);
    auto audio = plugin->ReadMediaFileAudio(5, 0);
    ASSERT_NE(audio, nullptr);
    EXPECT_THAT(*audio, ElementsAre(0));
    // A negative position is refused even when the length is zero.
    EXPECT_EQ(plugin->ReadMediaFileAudio(-1, 0), nullptr);
    EXPECT_TRUE(dll.Log().empty());
}

TEST_F(AudioRead, RefusedRequestsGiveNull) {
    auto plugin = Open(MakePcmFormat(48000, 2, 16), 100);
    EXPECT_EQ(plugin->ReadMediaFileAudio(-1, 10), nullptr);
    EXPECT_EQ(plugin->ReadMediaFileAudio(0, -1), nullptr);
    // 4 x length bytes would leave the 32-bit range.
    EXPECT_EQ(plugin->ReadMediaFileAudio(0, 0x20000000), nullptr);
    // Checked before the plug-in is made to fail, because the reads below are valid and do get to
    // it. The length above is the first one too large: 4 x 536870912 is 2147483648, one more than
    // a signed 32-bit integer holds.
    EXPECT_TRUE(dll.Log().empty());
    dll.Control().readAudioResult = 0;
    EXPECT_EQ(plugin->ReadMediaFileAudio(0, 10), nullptr);
    dll.Control().readAudioResult = -3;
    EXPECT_EQ(plugin->ReadMediaFileAudio(0, 10), nullptr);
}

TEST_F(AudioRead, NoFileOrNoAudioGivesNull) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_EQ(plugin.ReadMediaFileAudio(0, 10), nullptr);
    // One 24-bit pixel is 3 bytes, padded to a 4-byte row.
    Bytes frame(4);
    DeclareVideo(dll.Control(), MakeBitmapHeader(1, 1, 24, 0), {}, frame, 4);
    ASSERT_TRUE(plugin.OpenMediaFile(L"video.tst"));
    EXPECT_EQ(plugin.ReadMediaFileAudio(0, 10), nullptr);
}

TEST_F(AudioRead, ShortDeliveryIsFollowedBySilence) {
    auto plugin = Open(MakePcmFormat(48000, 2, 16), 1000);
    // A full read first leaves sound in the whole buffer.
    ASSERT_NE(plugin->ReadMediaFileAudio(0, 100), nullptr);
    // Ten samples are 40 bytes, so bytes 40 to 399 must be cleared and not keep sound from the
    // first read.
    dll.Control().deliverLimit = 10;
    auto audio = plugin->ReadMediaFileAudio(500, 100);
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(std::equal(audio->begin(), audio->begin() + 40, samples.begin() + 2000));
    EXPECT_TRUE(std::all_of(audio->begin() + 40, audio->begin() + 400, [](auto b) { return b == 0; }));
}

// Less than one source sample long is still the sound there, not silence.
TEST_F(AudioRead, AOneSampleReadIsTheSampleOfALongerRead) {
    auto plugin = Open(MakePcmFormat(44100, 2, 16), 100);
    auto one = plugin->ReadMediaFileAudio(10, 1);
    ASSERT_NE(one, nullptr);
    // Copied so that the comparison holds even if the next read reuses the buffer.
    const std::vector<std::uint8_t> alone(one->begin(), one->begin() + 4);
    auto longer = plugin->ReadMediaFileAudio(0, 50);
    ASSERT_NE(longer, nullptr);
    for (int side = 0; side < 2; ++side) {
        std::int16_t a = 0;
        std::int16_t b = 0;
        std::memcpy(&a, alone.data() + 2 * side, 2);
        // Sample 10 of the longer read starts at byte 40. The tolerance of 1 below allows for
        // rounding, and the non-zero check keeps two silent reads from passing.
        std::memcpy(&b, longer->data() + 40 + 2 * side, 2);
        EXPECT_NE(a, 0);
        EXPECT_NEAR(a, b, 1) << "side " << side;
    }
}

TEST_F(AudioRead, BuffersOnlyGrow) {
    auto plugin = Open(MakePcmFormat(48000, 2, 16), 1000);
    auto longRead = plugin->ReadMediaFileAudio(0, 200);
    ASSERT_NE(longRead, nullptr);
    auto shortRead = plugin->ReadMediaFileAudio(0, 50);
    EXPECT_EQ(shortRead, longRead);
    // The size stays at 200 x 4 bytes after a read of 50, so size() does not tell how much the
    // last read delivered.
    EXPECT_EQ(shortRead->size(), 800u);
    auto longer = plugin->ReadMediaFileAudio(0, 300);
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(longer->size(), 1200u);
    // The caller's old buffer stays valid with its last contents.
    EXPECT_EQ(longRead->size(), 800u);
}

TEST_F(AudioRead, MonoEightBitAt44100IsConvertedToStereo48k) {
    WAVEFORMATEX format = MakePcmFormat(44100, 1, 8);
    samples.assign(44100, 0);
    // A square wave at full scale: 8-bit 255 / 0 around the 128 centre.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 50) % 2 ? 255 : 0;
    DeclareAudio(dll.Control(), format, samples);
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"sound.tst"));
    // 44100 source samples last one second, which is 48000 at the output rate.
    EXPECT_EQ(plugin.MediaFileInfo()->InputAudioSampleCount(), 48000);
    auto audio = plugin.ReadMediaFileAudio(0, 4800);
    ASSERT_NE(audio, nullptr);
    const auto* pcm = reinterpret_cast<const std::int16_t*>(audio->data());
    int loud = 0;
    for (int i = 0; i < 4800; ++i) {
        EXPECT_EQ(pcm[2 * i], pcm[2 * i + 1]) << "left and right differ at " << i;
        // Full scale is about 32512 and -32768 in 16 bits, so only samples near an edge of the
        // wave fall below 20000. The 4800 outputs span 4410 source samples with some 88 edges, and
        // the limit of 4000 leaves about 9 quieter samples for each.
        loud += std::abs(pcm[2 * i]) > 20000;
    }
    EXPECT_GT(loud, 4000);
}

}  // namespace
