// Audio in formats the system audio converter refuses (32-bit integer PCM,
// IEEE float, 24-bit, more than two channels, WAVE_FORMAT_EXTENSIBLE): the
// library turns it into 16-bit PCM of the source rate itself and the
// converter does the rest.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "support/media_formats.hpp"
#include "support/test_input_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;

using Bytes = std::vector<std::uint8_t>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kG = 0.70710678118654752440;

enum class Encoding { S16, S24, S32, F32, F64 };

int BytesOf(Encoding e) {
    switch (e) {
        case Encoding::S16: return 2;
        case Encoding::S24: return 3;
        case Encoding::S32: return 4;
        case Encoding::F32: return 4;
        case Encoding::F64: return 8;
    }
    return 0;
}

// A value in [-1, 1) in the encoding, little-endian.
void Put(Bytes& out, Encoding e, double x) {
    auto integer = [&](int bytes) {
        const double scaled = std::floor(x * std::ldexp(1.0, 8 * bytes - 1));
        const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled));
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    switch (e) {
        case Encoding::S16: integer(2); break;
        case Encoding::S24: integer(3); break;
        case Encoding::S32: integer(4); break;
        case Encoding::F32: {
            const float f = static_cast<float>(x);
            std::uint8_t b[4];
            std::memcpy(b, &f, 4);
            out.insert(out.end(), b, b + 4);
            break;
        }
        case Encoding::F64: {
            std::uint8_t b[8];
            std::memcpy(b, &x, 8);
            out.insert(out.end(), b, b + 8);
            break;
        }
    }
}

// The format block: plain WAVEFORMATEX, or WAVEFORMATEXTENSIBLE when `mask`
// is given (with the PCM or IEEE float SubFormat).
Bytes FormatBlock(Encoding e, std::uint16_t channels, std::uint32_t rate, bool extensible, std::uint32_t mask) {
    const bool isFloat = e == Encoding::F32 || e == Encoding::F64;
    const std::uint16_t bits = static_cast<std::uint16_t>(8 * BytesOf(e));
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * BytesOf(e));
    WAVEFORMATEX f{};
    f.wFormatTag = extensible ? 0xFFFE : isFloat ? 3 : 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = rate * blockAlign;
    f.nBlockAlign = blockAlign;
    f.wBitsPerSample = bits;
    f.cbSize = extensible ? 22 : 0;
    Bytes block(reinterpret_cast<const std::uint8_t*>(&f), reinterpret_cast<const std::uint8_t*>(&f) + 18);
    if (extensible) {
        const std::uint8_t guidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        const std::uint32_t subFormat = isFloat ? 3 : 1;
        for (int i = 0; i < 2; ++i) block.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(mask >> (8 * i)));
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(subFormat >> (8 * i)));
        block.insert(block.end(), guidTail, guidTail + 12);
    }
    return block;
}

void DeclareAudioBlock(TestInputControl& c, const Bytes& block, const Bytes& samples) {
    c.mediaTypeFlags |= 2;
    c.provideAudioFormat = true;
    std::memcpy(c.audioFormat, block.data(), block.size());
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(block.data());
    c.audioData = TestBytes(c, samples.data(), samples.size());
    c.audioBlockAlign = format->nBlockAlign;
    c.audioSamplesStored = static_cast<std::int32_t>(samples.size() / format->nBlockAlign);
    c.audioSampleCount = c.audioSamplesStored;
}

std::vector<std::int16_t> AsS16(const InputPlugin::Buffer& buffer, int length) {
    std::vector<std::int16_t> out(2 * static_cast<std::size_t>(length));
    std::memcpy(out.data(), buffer->data(), out.size() * 2);
    return out;
}

// ---------------------------------------------------------------------------
// At 48 kHz the converter only copies 16-bit stereo, so what comes back is
// the library's own conversion, sample for sample. The samples are chosen so
// that it is exact: 16-bit values with bits below them that round away.

struct ExactCase {
    const char* name;
    Encoding encoding;
    std::uint16_t channels;
    bool extensible;
};

class ExactThroughPcm16 : public ::testing::TestWithParam<ExactCase> {
protected:
    // 16-bit value of channel c of sample frame i.
    static std::int16_t Value(int i, int c) { return static_cast<std::int16_t>((i * 97 + c * 12345) % 65536 - 32768); }

    void SetUp() override {
        const ExactCase& p = GetParam();
        for (int i = 0; i < kFrames; ++i) {
            for (int c = 0; c < p.channels; ++c) {
                // Just below half a 16-bit step more, which rounds away for
                // the deeper integer encodings; floats take the value exactly.
                const double extra = p.encoding == Encoding::S24 ? 127.0 / 256 : 32767.0 / 65536;
                const bool deep = p.encoding == Encoding::S24 || p.encoding == Encoding::S32;
                Put(samples, p.encoding, (Value(i, c) + (deep ? extra : 0.0)) / 32768.0);
            }
        }
        DeclareAudioBlock(dll.Control(), FormatBlock(p.encoding, p.channels, 48000, p.extensible, p.channels == 1 ? 4 : 3),
                          samples);
        plugin = std::make_unique<InputPlugin>(dll.Path().c_str(), TestHosting());
        ASSERT_TRUE(plugin->OpenMediaFile(L"sound.tst"));
        dll.ClearLog();
    }

    // What frame `i` must read back as, left and right.
    std::pair<std::int16_t, std::int16_t> Expected(int i) const {
        return {Value(i, 0), Value(i, GetParam().channels == 1 ? 0 : 1)};
    }

    static constexpr int kFrames = 4000;
    TestInputDll dll;
    Bytes samples;
    std::unique_ptr<InputPlugin> plugin;
};

TEST_P(ExactThroughPcm16, ReadsComeBackSampleForSampleAtTheirPositions) {
    for (const auto& [start, length] : {std::pair{0, 4000}, std::pair{1234, 777}, std::pair{3999, 1}}) {
        const InputPlugin::Buffer audio = plugin->ReadMediaFileAudio(start, length);
        ASSERT_NE(audio, nullptr) << start;
        const std::vector<std::int16_t> got = AsS16(audio, length);
        for (int i = 0; i < length; ++i) {
            ASSERT_EQ(got[2 * i], Expected(start + i).first) << "left of " << start + i;
            ASSERT_EQ(got[2 * i + 1], Expected(start + i).second) << "right of " << start + i;
        }
    }
    EXPECT_THAT(dll.Log(), ::testing::ElementsAre("audio 0 4000", "audio 1234 777", "audio 3999 1"));
}

TEST_P(ExactThroughPcm16, ShortDeliveryIsFollowedBySilence) {
    ASSERT_NE(plugin->ReadMediaFileAudio(0, 1000), nullptr);  // sound in the whole buffer first
    dll.Control().deliverLimit = 10;
    const InputPlugin::Buffer audio = plugin->ReadMediaFileAudio(500, 1000);
    ASSERT_NE(audio, nullptr);
    const std::vector<std::int16_t> got = AsS16(audio, 1000);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[2 * i], Expected(500 + i).first);
    EXPECT_TRUE(std::all_of(got.begin() + 20, got.end(), [](std::int16_t v) { return v == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExactThroughPcm16,
    ::testing::Values(ExactCase{"S32Stereo", Encoding::S32, 2, false}, ExactCase{"S24Stereo", Encoding::S24, 2, false},
                    ExactCase{"F32Stereo", Encoding::F32, 2, false}, ExactCase{"F64Mono", Encoding::F64, 1, false},
                    ExactCase{"S32Mono", Encoding::S32, 1, false},
                    ExactCase{"ExtensibleS16Stereo", Encoding::S16, 2, true},
                    ExactCase{"ExtensibleF32Stereo", Encoding::F32, 2, true},
                    ExactCase{"ExtensibleS24Mono", Encoding::S24, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// At 44.1 kHz the converter changes the rate. Compared with the exact
// signal at 48 kHz by correlation and RMS error.

struct Tone {
    double amplitude, frequency;
};

struct ResampledCase {
    const char* name;
    Encoding encoding;
    bool extensible;
    std::uint32_t mask;
    std::vector<Tone> channels;
    // Per output side, each source channel's weight.
    std::vector<double> left, right;
};

class ResampledThroughPcm16 : public ::testing::TestWithParam<ResampledCase> {};

double ToneAt(const Tone& t, double seconds) { return t.amplitude * std::sin(2 * kPi * t.frequency * seconds); }

// Bounds. Wine's PCM converter changes the rate by a simple interpolation
// whose error grows with the frequency: against the exact tones at 48 kHz,
// measured correlation 0.99983 and 1.8% RMS error for the 440 Hz tones,
// 0.99865 and 5.2% for 1250 Hz, 0.9989 and 4.7% for the 5.1 mixes. Bounds
// 0.995 and 8%. A real fault (a wrong sample size or sign, a lost or swapped
// channel, a wrong mix, the wrong rate, a lost piece, silence) drops the
// correlation below 0.9 or makes the error tens of percent.
TEST_P(ResampledThroughPcm16, MatchesTheSignalAt48kHzStereo) {
    const ResampledCase& c = GetParam();
    constexpr int kRate = 44100;
    const auto channels = static_cast<std::uint16_t>(c.channels.size());
    Bytes samples;
    for (int i = 0; i < kRate; ++i) {
        for (const Tone& t : c.channels) Put(samples, c.encoding, ToneAt(t, double(i) / kRate));
    }
    TestInputDll dll;
    DeclareAudioBlock(dll.Control(), FormatBlock(c.encoding, channels, kRate, c.extensible, c.mask), samples);
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"sound.tst"));
    ASSERT_EQ(plugin.MediaFileInfo()->InputAudioSampleCount(), 48000);

    std::vector<std::int16_t> ours;
    for (int at = 0; at < 48000; at += 4800) {
        const InputPlugin::Buffer audio = plugin.ReadMediaFileAudio(at, 4800);
        ASSERT_NE(audio, nullptr) << at;
        const std::vector<std::int16_t> piece = AsS16(audio, 4800);
        ours.insert(ours.end(), piece.begin(), piece.end());
    }
    for (int side = 0; side < 2; ++side) {
        const std::vector<double>& weights = side == 0 ? c.left : c.right;
        double sxy = 0, sxx = 0, syy = 0, sdd = 0;
        // Leave out the ends, where the converter starts and stops.
        for (int i = 64; i < 48000 - 64; ++i) {
            double expected = 0;
            for (std::size_t k = 0; k < c.channels.size(); ++k) expected += weights[k] * ToneAt(c.channels[k], i / 48000.0);
            const double x = ours[2 * i + side], y = expected * 32768;
            sxy += x * y;
            sxx += x * x;
            syy += y * y;
            sdd += (x - y) * (x - y);
        }
        const double correlation = sxy / std::sqrt(sxx * syy);
        const double rmsError = std::sqrt(sdd / syy);
        std::printf("%s, %s: correlation %.6f, RMS error %.4f of the signal's\n", c.name, side == 0 ? "left" : "right",
                    correlation, rmsError);
        EXPECT_GE(correlation, 0.995);
        EXPECT_LE(rmsError, 0.08);
    }
}

const double k51 = 1 / (1 + 2 * kG);  // the 5.1 mix's scale

INSTANTIATE_TEST_SUITE_P(
    Formats, ResampledThroughPcm16,
    ::testing::Values(
        ResampledCase{"S32Stereo", Encoding::S32, false, 0, {{0.5, 440}, {0.3, 1250}}, {1, 0}, {0, 1}},
        ResampledCase{"F32Stereo", Encoding::F32, false, 0, {{0.5, 440}, {0.3, 1250}}, {1, 0}, {0, 1}},
        ResampledCase{"S24Stereo", Encoding::S24, false, 0, {{0.5, 440}, {0.3, 1250}}, {1, 0}, {0, 1}},
        ResampledCase{"F32Mono", Encoding::F32, false, 0, {{0.7, 440}}, {1}, {1}},
        // FL FR FC LFE SL SR, each its own tone; the low-frequency channel is dropped.
        ResampledCase{"Extensible51S16",
                      Encoding::S16,
                      true,
                      0x60F,
                      {{0.5, 440}, {0.5, 1250}, {0.6, 660}, {0.9, 60}, {0.4, 880}, {0.4, 1500}},
                      {k51, 0, k51 * kG, 0, k51 * kG, 0},
                      {0, k51, k51 * kG, 0, 0, k51 * kG}},
        ResampledCase{"Extensible51F32",
                      Encoding::F32,
                      true,
                      0x3F,
                      {{0.5, 440}, {0.5, 1250}, {0.6, 660}, {0.9, 60}, {0.4, 880}, {0.4, 1500}},
                      {k51, 0, k51 * kG, 0, k51 * kG, 0},
                      {0, k51, k51 * kG, 0, 0, k51 * kG}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(AudioThroughPcm16, FormatsNeitherTheConverterNorTheLibraryReadsStillFailTheOpen) {
    TestInputDll dll;
    const Bytes samples(4000, 0);
    // 16-bit float, and an extensible format whose SubFormat is no PCM.
    Bytes float16 = FormatBlock(Encoding::S16, 2, 44100, false, 0);
    float16[0] = 3;
    Bytes foreign = FormatBlock(Encoding::S16, 2, 44100, true, 3);
    foreign[24] = 0x92;
    for (const Bytes& block : {float16, foreign}) {
        dll.Control().mediaTypeFlags = 0;
        DeclareAudioBlock(dll.Control(), block, samples);
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        EXPECT_FALSE(plugin.OpenMediaFile(L"sound.tst"));
        EXPECT_FALSE(plugin.IsMediaFileOpened());
    }
}

TEST(AudioThroughPcm16, ReopeningWithAFormatTheConverterTakesUsesItDirectly) {
    TestInputDll dll;
    Bytes s32;
    for (int i = 0; i < 1000; ++i) Put(s32, Encoding::S32, ((i * 31) % 1000 - 500) / 1000.0);
    DeclareAudioBlock(dll.Control(), FormatBlock(Encoding::S32, 2, 48000, false, 0), s32);
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"deep.tst"));
    ASSERT_NE(plugin.ReadMediaFileAudio(0, 100), nullptr);

    // The same object then opens plain 16-bit stereo: its samples must come
    // back unchanged, not read as 32-bit ones.
    std::vector<std::uint8_t> s16(400 * 4);
    for (std::size_t i = 0; i < s16.size(); ++i) s16[i] = static_cast<std::uint8_t>(1 + i % 251);
    DeclareAudio(dll.Control(), MakePcmFormat(48000, 2, 16), s16);
    ASSERT_TRUE(plugin.OpenMediaFile(L"plain.tst"));
    const InputPlugin::Buffer audio = plugin.ReadMediaFileAudio(0, 400);
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(std::equal(s16.begin(), s16.end(), audio->begin()));
}

}  // namespace
