// Audio read in blocks of any sizes gives the samples of one read of the
// whole: no silence inserted at block ends, no source sample skipped between
// blocks, exact lengths, and silence only past the end of the stream. For
// every common rate, through the system converter (16-bit PCM) and through
// the library's own conversion to 16-bit PCM first (IEEE float).

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/media_formats.hpp"
#include "support/test_hosting.hpp"
#include "support/test_input_dll.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;  // interleaved left, right

constexpr double kPi = 3.14159265358979323846;
constexpr double kAmplitude = 0.5;
constexpr double kFrequency = 440;

// One second of a 440 Hz tone, mono at `rate`, as 16-bit PCM or IEEE float.
struct ToneStream {
    WAVEFORMATEX format;
    Bytes samples;
};

ToneStream Tone(std::uint32_t rate, bool isFloat) {
    ToneStream s{MakePcmFormat(rate, 1, isFloat ? 32 : 16), {}};
    if (isFloat) s.format.wFormatTag = 3;
    for (std::uint32_t i = 0; i < rate; ++i) {
        const double x = kAmplitude * std::sin(2 * kPi * kFrequency * i / rate);
        if (isFloat) {
            const float f = static_cast<float>(x);
            std::uint8_t b[4];
            std::memcpy(b, &f, 4);
            s.samples.insert(s.samples.end(), b, b + 4);
        } else {
            const auto v = static_cast<std::int16_t>(std::lround(x * 32767));
            s.samples.push_back(static_cast<std::uint8_t>(v));
            s.samples.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
    }
    return s;
}

struct BlockCase {
    std::uint32_t rate;
    bool isFloat;
};

std::string NameOf(const BlockCase& c) { return std::to_string(c.rate) + (c.isFloat ? "Float" : "Pcm16"); }

class AudioInBlocks : public ::testing::TestWithParam<BlockCase> {
protected:
    void SetUp() override {
        const ToneStream tone = Tone(GetParam().rate, GetParam().isFloat);
        DeclareAudio(dll.Control(), tone.format, tone.samples);
        plugin = std::make_unique<InputPlugin>(dll.Path().c_str(), TestHosting());
        ASSERT_TRUE(plugin->OpenMediaFile(L"tone.tst"));
        length = plugin->MediaFileInfo()->InputAudioSampleCount();
        ASSERT_EQ(length, 48000);
    }

    // `count` samples at `start`, as 16-bit left/right pairs.
    Samples Read(int start, int count) {
        const InputPlugin::Buffer audio = plugin->ReadMediaFileAudio(start, count);
        EXPECT_NE(audio, nullptr) << start << " + " << count;
        if (audio == nullptr) return Samples(2 * static_cast<std::size_t>(count), 0);
        EXPECT_GE(audio->size(), 4u * static_cast<std::size_t>(count));
        Samples out(2 * static_cast<std::size_t>(count));
        std::memcpy(out.data(), audio->data(), out.size() * 2);
        return out;
    }

    // The stream from `from` read in consecutive blocks of the sizes `next` gives.
    template <typename Next>
    Samples InBlocks(int from, int to, Next next) {
        Samples all;
        for (int at = from; at < to;) {
            const int count = std::min(next(), to - at);
            const Samples block = Read(at, count);
            all.insert(all.end(), block.begin(), block.end());
            at += count;
        }
        return all;
    }

    TestInputDll dll;
    std::unique_ptr<InputPlugin> plugin;
    int length = 0;
};

// The most two reads of the same samples may differ: the converter's
// rounding (exact at 48 kHz, where nothing is converted).
int Bound(const BlockCase& c) { return c.rate == 48000 ? 0 : 1; }

// Compares `got` (from sample `from`) with the one-piece read: the largest
// difference, and the isolated all-zero sample frames inside the tone.
void ExpectLikeOnePiece(const Samples& whole, const Samples& got, int from, int bound, const std::string& what) {
    ASSERT_LE(got.size() + 2 * static_cast<std::size_t>(from), whole.size()) << what;
    int worst = 0;
    int worstAt = -1;
    int zeroFrames = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const int difference = std::abs(got[i] - whole[2 * static_cast<std::size_t>(from) + i]);
        if (difference > worst) {
            worst = difference;
            worstAt = static_cast<int>(i / 2) + from;
        }
    }
    for (std::size_t f = 1; f + 1 < got.size() / 2; ++f) {
        const bool zero = got[2 * f] == 0 && got[2 * f + 1] == 0;
        // The tone's neighbours are far from zero where an inserted zero clicks.
        const bool loud = std::abs(got[2 * f - 2]) > 2000 && std::abs(got[2 * f + 2]) > 2000;
        zeroFrames += zero && loud;
    }
    EXPECT_LE(worst, bound) << what << ": largest difference at sample " << worstAt;
    EXPECT_EQ(zeroFrames, 0) << what;
}

TEST_P(AudioInBlocks, GiveTheSamplesOfOneRead) {
    const BlockCase& c = GetParam();
    const Samples whole = Read(0, length);
    ASSERT_EQ(whole.size(), 2u * static_cast<std::size_t>(length));
    // The tone itself: loud throughout, no zero frame (the one-piece read
    // is the reference only if it is right).
    ExpectLikeOnePiece(whole, whole, 0, 0, "one piece");
    double energy = 0;
    for (std::int16_t v : whole) energy += double(v) * v;
    EXPECT_NEAR(std::sqrt(energy / static_cast<double>(whole.size())), kAmplitude * 32767 / std::sqrt(2.0), 600);

    // At 29.97 fps every output job asks for 1601 or 1602 samples a frame.
    std::int64_t frame = 0;
    const auto ntsc = [&] {
        const auto at = [](std::int64_t n) { return n * 48000 * 1001 / 30000; };
        ++frame;
        return static_cast<int>(at(frame) - at(frame - 1));
    };
    ExpectLikeOnePiece(whole, InBlocks(0, length, ntsc), 0, Bound(c), "1601/1602 blocks");
    ExpectLikeOnePiece(whole, InBlocks(0, length, [] { return 800; }), 0, Bound(c), "800 blocks");
    std::mt19937 random(c.rate);
    ExpectLikeOnePiece(whole, InBlocks(0, length, [&] { return 1 + static_cast<int>(random() % 3000); }), 0, Bound(c),
                       "random blocks");
    ExpectLikeOnePiece(whole, InBlocks(0, 3000, [] { return 1; }), 0, Bound(c), "1-sample blocks");
    // A read that does not continue the one before starts afresh, at the
    // right source position, and goes on from there.
    ExpectLikeOnePiece(whole, InBlocks(31111, 40000, ntsc), 31111, Bound(c), "from 31111 on");
    ExpectLikeOnePiece(whole, InBlocks(12345, 13345, [] { return 7; }), 12345, Bound(c), "back to 12345");
}

// Past the end of the stream: silence, the read still its exact length.
TEST_P(AudioInBlocks, AreSilencePastTheEndOnly) {
    const Samples whole = Read(0, length);
    const Samples tail = Read(length - 100, 300);
    ExpectLikeOnePiece(whole, Samples(tail.begin(), tail.begin() + 2 * 100), length - 100, Bound(GetParam()),
                       "the last samples");
    for (std::size_t i = 2 * 100; i < tail.size(); ++i) EXPECT_EQ(tail[i], 0) << "sample " << i / 2 << " past the end";
}

std::vector<BlockCase> Cases() {
    std::vector<BlockCase> cases;
    for (std::uint32_t rate : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u, 88200u, 96000u, 192000u}) {
        cases.push_back({rate, false});
        cases.push_back({rate, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioInBlocks, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
