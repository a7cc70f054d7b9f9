/*
 * Checks the conversion of audio samples of several types to 16-bit PCM, and the reading of the
 * wave format blocks that describe such samples. Most conversion tests build source bytes by hand
 * and send them through one helper, which runs the kernel between exactly sized buffers and
 * returns the result as integers. They cover single values, frame layout, then the mix of more
 * than two channels down to stereo. Refusals call the kernel directly, as the helper expects
 * success. The last part builds format blocks byte by byte, damages some, and compares the
 * description that comes back.
 */
#include "pixels/samples_to_pcm16.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kernels/caller_float_mode.hpp"
#include "kernels/guarded_buffer.hpp"
#include "pixels/audio_sample_format.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using kestrom::aviutl::plugins::kernels::testing_support::GuardedBuffer;
using Bytes = std::vector<std::uint8_t>;

// Writes the lowest bytes of v, low byte first, and drops the rest. Le(0x800000, 3) gives 00 00
// 80, the most negative 24-bit sample.
Bytes Le(std::uint64_t v, int bytes) {
    Bytes b;
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}

// The bits are copied, not converted, so infinities and minus zero reach the kernel unchanged.
// Signalling NaNs are built with Le from their bit patterns instead, as passing one as a float can
// turn it into a quiet NaN.
Bytes F32(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return Le(u, 4);
}

Bytes F64(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    return Le(u, 8);
}

// Makes frames without padding: the frame size is just the samples side by side. Tests that need
// padding or a wrong frame size fill in the structure themselves.
AudioSampleFormat Format(SampleType type, std::uint32_t channels, std::uint32_t mask = 0) {
    return {type, channels, channels * SampleBytes(type), mask};
}

// Converts the given number of frames, expects success, and returns the interleaved output. The
// destination has exactly the size needed: one or two channels, as Pcm16Channels says, of 2 bytes
// each.
std::vector<std::int16_t> Convert(const Bytes& src, const AudioSampleFormat& format, std::size_t frames) {
    // The output ends right before a guard page: a write past it faults.
    GuardedBuffer dst(frames * Pcm16Channels(format) * 2);
    // The source sits in the same kind of buffer, sized to its data, so that reading past the last
    // sample is caught too.
    GuardedBuffer in(src.size());
    in.Fill(src);
    EXPECT_TRUE(SamplesToPcm16(in.Span(), format, dst.Span(), frames));
    std::vector<std::int16_t> out(frames * Pcm16Channels(format));
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The shift binds tighter than the or, so the second byte becomes the high half. Bytes 00
        // 80 give 0x8000, which the cast turns into -32768.
        out[i] = static_cast<std::int16_t>(dst.Span()[2 * i] | dst.Span()[2 * i + 1] << 8);
    }
    return out;
}

// ---------------------------------------------------------------------------
// One sample of each type: full scale, rounding, clipping, sign extension.

struct ValueCase {
    // The sample is kept as raw bytes, so patterns that no float expression yields reliably, such
    // as a signalling NaN, fit in the same table.
    const char* name;
    SampleType type;
    Bytes sample;
    std::int16_t expected;
};

class SampleValues : public testing::TestWithParam<ValueCase> {};

TEST_P(SampleValues, BecomeTheNearest16BitValue) {
    const ValueCase& c = GetParam();
#if KESTROM_KERNELS_X86
    // Also where the calling program unmasked floating-point exceptions: no
    // sample (a signalling NaN among them) may raise one.
    const testing_support::CallerFloatMode caller(testing_support::kMxcsrExceptionsUnmasked);
#endif
    // One mono frame goes in, so no mixing or scaling takes part and the result is the sample
    // conversion alone.
    EXPECT_EQ(Convert(c.sample, Format(c.type, 1), 1), std::vector<std::int16_t>{c.expected});
}

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The integer types scale by the bits they lose, and ties go to the even neighbour. A 24-bit
// sample has 256 units to a step: 0x000180 is 384, or 1.5 steps, and gives 2, while 0x000080 is
// half a step and gives 0. At the top, 0x7FFF80 is 32767.5, which would round to 32768 and is
// clipped to 32767. Unsigned 8-bit is centred on 0x80, so 0xFF is 127 * 256 = 32512. Floats are
// multiplied by 32768, which makes 1.0 clip while -1.0 fits exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleValues,
    testing::Values(
        ValueCase{"U8Lowest", SampleType::UInt8, Le(0x00, 1), -32768},
        ValueCase{"U8Centre", SampleType::UInt8, Le(0x80, 1), 0},
        ValueCase{"U8Highest", SampleType::UInt8, Le(0xFF, 1), 32512},
        ValueCase{"U8OneStep", SampleType::UInt8, Le(0x81, 1), 256},
        ValueCase{"S16Lowest", SampleType::Int16, Le(0x8000, 2), -32768},
        ValueCase{"S16Highest", SampleType::Int16, Le(0x7FFF, 2), 32767},
        ValueCase{"S16MinusOne", SampleType::Int16, Le(0xFFFF, 2), -1},
        ValueCase{"S24Lowest", SampleType::Int24, Le(0x800000, 3), -32768},
        ValueCase{"S24HighestRoundsUpAndClips", SampleType::Int24, Le(0x7FFFFF, 3), 32767},
        ValueCase{"S24TieBelowTopGoesToEvenAndClips", SampleType::Int24, Le(0x7FFF80, 3), 32767},
        ValueCase{"S24HalfStepTiesToEvenZero", SampleType::Int24, Le(0x000080, 3), 0},
        ValueCase{"S24OneAndAHalfStepsTieToTwo", SampleType::Int24, Le(0x000180, 3), 2},
        ValueCase{"S24MinusHalfStepTiesToZero", SampleType::Int24, Le(0xFFFF80, 3), 0},
        ValueCase{"S24MinusOneAndAHalfTieToMinusTwo", SampleType::Int24, Le(0xFFFE80, 3), -2},
        ValueCase{"S24JustBelowHalfRoundsDown", SampleType::Int24, Le(0x12347F, 3), 0x1234},
        ValueCase{"S24JustAboveHalfRoundsUp", SampleType::Int24, Le(0x123481, 3), 0x1235},
        // 0xFEDCBA is -74566: -291.27 steps of 16 bits.
        ValueCase{"S24NegativeIsSignExtended", SampleType::Int24, Le(0xFEDCBA, 3), -291},
        ValueCase{"S32Lowest", SampleType::Int32, Le(0x80000000, 4), -32768},
        ValueCase{"S32Highest", SampleType::Int32, Le(0x7FFFFFFF, 4), 32767},
        ValueCase{"S32HalfStepTiesToEven", SampleType::Int32, Le(0x00008000, 4), 0},
        ValueCase{"S32OneAndAHalfStepsTieToTwo", SampleType::Int32, Le(0x00018000, 4), 2},
        ValueCase{"S32Truncation", SampleType::Int32, Le(0x12345678, 4), 0x1234},
        ValueCase{"S32Negative", SampleType::Int32, Le(0xFFFE0000, 4), -2},
        ValueCase{"F32Zero", SampleType::Float32, F32(0.0f), 0},
        ValueCase{"F32MinusZero", SampleType::Float32, F32(-0.0f), 0},
        ValueCase{"F32PlusOneClips", SampleType::Float32, F32(1.0f), 32767},
        ValueCase{"F32MinusOne", SampleType::Float32, F32(-1.0f), -32768},
        ValueCase{"F32Half", SampleType::Float32, F32(0.5f), 16384},
        ValueCase{"F32AboveFullScale", SampleType::Float32, F32(2.5f), 32767},
        ValueCase{"F32BelowFullScale", SampleType::Float32, F32(-3.0f), -32768},
        ValueCase{"F32PlusInfinity", SampleType::Float32, F32(kInf), 32767},
        ValueCase{"F32MinusInfinity", SampleType::Float32, F32(-kInf), -32768},
        ValueCase{"F32NanIsSilence", SampleType::Float32, F32(kNan), 0},
        ValueCase{"F32SignallingNanIsSilence", SampleType::Float32, Le(0x7F800001, 4), 0},
        ValueCase{"F32NegativeSignallingNanIsSilence", SampleType::Float32, Le(0xFFBFFFFF, 4), 0},
        ValueCase{"F32HalfStepTiesToZero", SampleType::Float32, F32(0.5f / 32768), 0},
        ValueCase{"F32TwoAndAHalfStepsTieToTwo", SampleType::Float32, F32(2.5f / 32768), 2},
        ValueCase{"F32MinusTwoAndAHalfTieToMinusTwo", SampleType::Float32, F32(-2.5f / 32768), -2},
        ValueCase{"F32ThreeAndAHalfStepsTieToFour", SampleType::Float32, F32(3.5f / 32768), 4},
        ValueCase{"F32BelowHalfRoundsDown", SampleType::Float32, F32(1000.4f / 32768), 1000},
        ValueCase{"F32AboveHalfRoundsUp", SampleType::Float32, F32(-1000.6f / 32768), -1001},
        ValueCase{"F32Denormal", SampleType::Float32, F32(std::numeric_limits<float>::denorm_min()), 0},
        ValueCase{"F64MinusOne", SampleType::Float64, F64(-1.0), -32768},
        ValueCase{"F64TieBelowTop", SampleType::Float64, F64(32766.5 / 32768), 32766},
        ValueCase{"F64NearTop", SampleType::Float64, F64(32767.4 / 32768), 32767},
        ValueCase{"F64Huge", SampleType::Float64, F64(1e300), 32767},
        ValueCase{"F64NanIsSilence", SampleType::Float64, F64(std::numeric_limits<double>::quiet_NaN()), 0},
        ValueCase{"F64SignallingNanIsSilence", SampleType::Float64, Le(0x7FF0000000000001, 8), 0},
        ValueCase{"F64Quarter", SampleType::Float64, F64(-0.25), -8192}),
    [](const auto& info) { return std::string(info.param.name); });

// The left samples rise and the right ones fall, so swapped channels or a wrong step between
// frames change the result.
TEST(SamplesToPcm16, StereoKeepsItsChannelOrderAndSkipsFramePadding) {
    // 24-bit stereo in frames of 8 bytes: two bytes of padding each.
    AudioSampleFormat format{SampleType::Int24, 2, 8, 0};
    Bytes src;
    for (int f = 0; f < 3; ++f) {
        // In frame 0 the pair is 0x010000 and 0xFF0000, that is 65536 and -65536, which give 256
        // and -256. In frame 2 it is 0x030000 and 0xFD0000, giving 768 and -768.
        for (std::uint32_t v : {0x010000u * (f + 1), 0xFF0000u - 0x010000u * f}) {
            const Bytes s = Le(v, 3);
            src.insert(src.end(), s.begin(), s.end());
        }
        // The padding is not zero, so taking it for sample data would show in the output.
        src.push_back(0x7F);
        src.push_back(0x7F);
    }
    src.resize(src.size() - 2);  // the last frame needs only its samples
    EXPECT_EQ(Convert(src, format, 3), (std::vector<std::int16_t>{256, -256, 512, -512, 768, -768}));
}

// A single channel is not doubled to stereo. The 32-bit literal holds two samples with the low
// half first: 0x8000 is -32768, then 0x7FFF is 32767.
TEST(SamplesToPcm16, MonoStaysMono) {
    const Bytes src = Le(0x7FFF'8000, 4);
    EXPECT_EQ(Pcm16Channels(Format(SampleType::Int16, 1)), 1u);
    EXPECT_EQ(Convert(src, Format(SampleType::Int16, 1), 2), (std::vector<std::int16_t>{-32768, 32767}));
}

// ---------------------------------------------------------------------------
// Mixing down to stereo.

constexpr double kG = 0.70710678118654752440;

// 16-bit frames with `value` in channel `sounding` and silence elsewhere.
Bytes Impulse(std::uint32_t channels, std::uint32_t sounding, std::int16_t value) {
    // The buffer holds a single frame of 2 bytes per channel. The sounding channel must be below
    // the channel count, as the writes below are not checked.
    Bytes src(2 * channels, 0);
    src[2 * sounding] = static_cast<std::uint8_t>(value);
    src[2 * sounding + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
    return src;
}

// The bit is the position's number within the channel mask, not the mask value itself.
struct PositionCase {
    const char* name;
    std::uint32_t bit;
    double left, right;  // the position's weights before scaling
};

class DownmixPositions : public testing::TestWithParam<PositionCase> {};

// Front left and right plus the position under test: the mix is scaled by
// 1 / (1 + the larger weight), and only the third channel sounds.
TEST_P(DownmixPositions, AddEachPositionWithItsStatedWeights) {
    const PositionCase& c = GetParam();
    // Channels are matched to mask bits from the lowest up. Front left and right take bits 0 and 1
    // and the bits under test are all higher, so the position under test is the third channel.
    const AudioSampleFormat format = Format(SampleType::Int16, 3, 0x3u | 1u << c.bit);
    // For the front centre the scale is 1 / 1.7071 = 0.5858, so 30000 gives 30000 * 0.7071 *
    // 0.5858, about 12426, on both sides. A position with no weight leaves the scale at 1.
    const double scale = 1 / (1 + std::max(c.left, c.right));
    const std::vector<std::int16_t> out = Convert(Impulse(3, 2, 30000), format, 1);
    // Half a step is the most that rounding to the nearest integer can add.
    EXPECT_NEAR(out[0], 30000 * c.left * scale, 0.5);
    EXPECT_NEAR(out[1], 30000 * c.right * scale, 0.5);
    // Front left alone, at the same scale.
    const std::vector<std::int16_t> left = Convert(Impulse(3, 0, -30000), format, 1);
    // The silent third channel still counts towards the scale: with a front centre in the mask,
    // -30000 becomes about -17574. A scale taken from the samples rather than the format would
    // fail here.
    EXPECT_NEAR(left[0], -30000 * scale, 0.5);
    EXPECT_EQ(left[1], 0);
}

// Bits 18 and 31 expect zero weights: such a channel takes its place in the frame but adds nothing
// to the mix and does not lower the other channels.
INSTANTIATE_TEST_SUITE_P(
    EveryPosition, DownmixPositions,
    testing::Values(PositionCase{"FrontCenter", 2, kG, kG}, PositionCase{"LowFrequency", 3, 0, 0},
                    PositionCase{"BackLeft", 4, kG, 0}, PositionCase{"BackRight", 5, 0, kG},
                    PositionCase{"FrontLeftOfCenter", 6, 1, 0}, PositionCase{"FrontRightOfCenter", 7, 0, 1},
                    PositionCase{"BackCenter", 8, 0.5, 0.5}, PositionCase{"SideLeft", 9, kG, 0},
                    PositionCase{"SideRight", 10, 0, kG}, PositionCase{"TopCenter", 11, 0.5, 0.5},
                    PositionCase{"TopFrontLeft", 12, kG, 0}, PositionCase{"TopFrontCenter", 13, 0.5, 0.5},
                    PositionCase{"TopFrontRight", 14, 0, kG}, PositionCase{"TopBackLeft", 15, kG, 0},
                    PositionCase{"TopBackCenter", 16, 0.5, 0.5}, PositionCase{"TopBackRight", 17, 0, kG},
                    PositionCase{"Reserved", 18, 0, 0}, PositionCase{"All", 31, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct FiveOneCase {
    const char* name;
    std::uint32_t mask;
};

// Runs the six-channel tests under several masks that must give the same mix. Back and side
// channels carry equal weights, so their masks can share one expected matrix.
class FiveOne : public testing::TestWithParam<FiveOneCase> {};

TEST_P(FiveOne, MixesEachChannelByTheItuMatrix) {
    const AudioSampleFormat format = Format(SampleType::Int16, 6, GetParam().mask);
    // The larger side adds the weights 1, g and g of front, centre and surround, so dividing by 1
    // + 2g brings their sum to exactly 1.
    const double s = 1 / (1 + 2 * kG);  // 0.4142
    // Rows follow the channel order front left, front right, centre, low frequency, left surround,
    // right surround; columns are left and right. The centre at 32767 gives 32767 * 0.7071 *
    // 0.4142, about 9597, on both sides.
    const double weights[6][2] = {{s, 0}, {0, s}, {kG * s, kG * s}, {0, 0}, {kG * s, 0}, {0, kG * s}};
    for (std::uint32_t channel = 0; channel < 6; ++channel) {
        const std::vector<std::int16_t> out = Convert(Impulse(6, channel, 32767), format, 1);
        EXPECT_NEAR(out[0], 32767 * weights[channel][0], 0.5) << "channel " << channel;
        EXPECT_NEAR(out[1], 32767 * weights[channel][1], 0.5) << "channel " << channel;
    }
}

// With the weights of each side adding up to 1, equal samples in all channels come out at their
// own level, and larger ones are clipped. The infinite case is the delicate one: infinity times a
// zero weight, as for the low frequency channel, is NaN, and that must not reach the sum or the
// result would not be -32768.
TEST_P(FiveOne, CannotClipAtFullScaleInEveryChannel) {
    const AudioSampleFormat format = Format(SampleType::Float32, 6, GetParam().mask);
    for (const float full : {1.0f, -1.0f, 100.0f, -kInf}) {
        Bytes src;
        for (int c = 0; c < 6; ++c) {
            const Bytes s = F32(full);
            src.insert(src.end(), s.begin(), s.end());
        }
        const std::vector<std::int16_t> out = Convert(src, format, 1);
        const int expected = full > 0 ? 32767 : -32768;
        // The tolerance of 1 allows for a weight sum that falls slightly short of 1 after
        // rounding.
        EXPECT_NEAR(out[0], expected, 1) << full;
        EXPECT_NEAR(out[1], expected, 1) << full;
    }
}

// Mask 0 (plain WAVE_FORMAT_PCM, or no mask) is the first six positions.
INSTANTIATE_TEST_SUITE_P(Masks, FiveOne,
                         testing::Values(FiveOneCase{"Back", 0x3F}, FiveOneCase{"Side", 0x60F},
                                         FiveOneCase{"DefaultOrder", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two channels beyond the mask have no weights and so must not enter the scale either: 12345
// comes through unchanged, and the fourth channel gives silence.
TEST(Downmix, ChannelsWithoutAPositionAreDroppedAndTheRestKeepsItsLevel) {
    // Four channels, but the mask names only front left and right.
    const AudioSampleFormat format = Format(SampleType::Int16, 4, 0x3);
    EXPECT_EQ(Convert(Impulse(4, 0, 12345), format, 1), (std::vector<std::int16_t>{12345, 0}));
    EXPECT_EQ(Convert(Impulse(4, 3, 12345), format, 1), (std::vector<std::int16_t>{0, 0}));
}

// The single mask bit assigns the first channel to low frequency and leaves the other two without
// a position. All weights are then zero, and a scale of one over their sum would divide by zero;
// the result has to be plain silence.
TEST(Downmix, OnlyLowFrequencyGivesSilence) {
    const AudioSampleFormat format = Format(SampleType::Int16, 3, 0x8);
    EXPECT_EQ(Convert(Impulse(3, 0, 30000), format, 1), (std::vector<std::int16_t>{0, 0}));
}

TEST(Downmix, SevenOneScalesByItsLargerSide) {
    // FL FR FC LFE BL BR SL SR: left weights 1 + g + g + g.
    const AudioSampleFormat format = Format(SampleType::Int32, 8, 0x63F);
    // One frame of eight 4-byte samples. Only the first is set, to half of full scale, so the left
    // output shows the scale directly: 16384 / 3.1213 is about 5249.
    Bytes src(32, 0);
    const Bytes fl = Le(0x40000000, 4);  // 0.5
    std::copy(fl.begin(), fl.end(), src.begin());
    const std::vector<std::int16_t> out = Convert(src, format, 1);
    EXPECT_NEAR(out[0], 16384 / (1 + 3 * kG), 0.5);
    EXPECT_EQ(out[1], 0);
}

// ---------------------------------------------------------------------------
// Refusals write nothing.

TEST(SamplesToPcm16, RefusesUnusableFormatsAndShortSpans) {
    // Each refused call has one thing wrong and shares the same destination, so a single
    // comparison after them shows whether any of them wrote.
    const Bytes src(64, 0x11);
    Bytes dst(64, 0xA5);
    const Bytes untouched = dst;
    EXPECT_FALSE(SamplesToPcm16(src, AudioSampleFormat{SampleType::Int16, 0, 2, 0}, dst, 1)) << "no channels";
    // Two 24-bit samples take 6 bytes and cannot fit a frame of 5.
    EXPECT_FALSE(SamplesToPcm16(src, AudioSampleFormat{SampleType::Int24, 2, 5, 0}, dst, 1)) << "frame too small";
    // The frame of 8 bytes has room for the widest sample type, so it is the unknown type value
    // that must be refused.
    EXPECT_FALSE(SamplesToPcm16(src, AudioSampleFormat{static_cast<SampleType>(9), 1, 8, 0}, dst, 1));
    // 24-bit stereo: 6 bytes a frame; 10 frames need 60, the last one whole.
    const AudioSampleFormat s24 = Format(SampleType::Int24, 2);
    EXPECT_FALSE(SamplesToPcm16(std::span(src).first(59), s24, dst, 10));
    // Ten stereo frames make 10 * 2 * 2 = 40 output bytes, so 39 is one too few although the
    // source is complete.
    EXPECT_FALSE(SamplesToPcm16(std::span(src).first(60), s24, std::span(dst).first(39), 10));
    // This check has to stand before the next call, which succeeds and writes to dst.
    EXPECT_EQ(dst, untouched);
    // The same call with exactly the needed sizes succeeds, which shows that the two refusals
    // above came from the single missing byte.
    EXPECT_TRUE(SamplesToPcm16(std::span(src).first(60), s24, std::span(dst).first(40), 10));
    EXPECT_TRUE(SamplesToPcm16({}, s24, {}, 0)) << "nothing to convert";
    // A frame count whose byte count leaves 32 bits is refused, not wrapped.
    EXPECT_FALSE(SamplesToPcm16(src, s24, dst, std::numeric_limits<std::size_t>::max()));
}

// ---------------------------------------------------------------------------
// Reading WAVEFORMATEX blocks.

Bytes WaveFormat(std::uint16_t tag, std::uint16_t channels, std::uint16_t blockAlign, std::uint16_t bits,
                 const Bytes& extension = {}) {
    // Lays the fields out without gaps: 2 + 2 + 4 + 4 + 2 + 2 + 2 = 18 bytes, then the extension.
    // The field before the extension holds its length, so it is 0 for plain formats. The sample
    // rate is fixed, as no test looks at it.
    Bytes b;
    for (const Bytes& part : {Le(tag, 2), Le(channels, 2), Le(44100, 4), Le(44100u * blockAlign, 4),
                              Le(blockAlign, 2), Le(bits, 2), Le(extension.size(), 2), extension}) {
        b.insert(b.end(), part.begin(), part.end());
    }
    return b;
}

// Builds the 22 bytes that follow an extensible header: valid bits, channel mask, and a 16-byte
// GUID whose first 4 bytes carry the format tag. The twelve fixed bytes complete the GUID, and the
// whole block comes to 18 + 22 = 40 bytes.
Bytes Extension(std::uint16_t validBits, std::uint32_t mask, std::uint32_t subFormat) {
    Bytes e = Le(validBits, 2);
    const Bytes m = Le(mask, 4), s = Le(subFormat, 4);
    e.insert(e.end(), m.begin(), m.end());
    e.insert(e.end(), s.begin(), s.end());
    for (std::uint8_t b : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) e.push_back(b);
    return e;
}

// The members after usable are compared only when the format is accepted; refused cases fill them
// with zeros.
struct DescribeCase {
    const char* name;
    Bytes format;
    bool usable;
    SampleType type;
    std::uint32_t channels, frameBytes, mask;
};

class WaveFormats : public testing::TestWithParam<DescribeCase> {};

TEST_P(WaveFormats, AreReadOrRefused) {
    const DescribeCase& c = GetParam();
    const auto format = DescribeWaveFormat(c.format);
    ASSERT_EQ(format.has_value(), c.usable);
    // A refused format ends here, because there is no description to look into.
    if (!format) return;
    EXPECT_EQ(format->type, c.type);
    EXPECT_EQ(format->channels, c.channels);
    EXPECT_EQ(format->frameBytes, c.frameBytes);
    EXPECT_EQ(format->channelMask, c.mask);
}

// Works on its own copy, so the shared block it is given stays whole. Cutting to 16 bytes removes
// just the extension length, which is still accepted for plain PCM; cutting to 15 also breaks the
// bits field and is refused.
Bytes Cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

// Changes one byte in a copy; the position must lie inside the block. Offset 16 is the low byte of
// the extension length and offset 39 the last byte of the GUID.
Bytes WithByte(Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
}

// Six channels of 24 valid bits, each in a 32-bit container, make frames of 24 bytes. The size of
// the container decides how samples are read, so the expected type is Int32. The broken extensible
// cases are mostly made from this block.
const Bytes kExtensible24In32 = WaveFormat(0xFFFE, 6, 24, 32, Extension(24, 0x60F, 1));

// The frame size is taken from the block as given, provided the samples fit: stereo 24-bit needs 6
// bytes, so 8 is accepted as padded frames and 5 is refused. An extension length of 21 is refused
// although all 22 bytes are present, so the stated length counts as well as the real one. Plain
// formats report a mask of 0, which the mixing tests above treat as the default channel order.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaveFormats,
    testing::Values(
        DescribeCase{"Pcm8", WaveFormat(1, 1, 1, 8), true, SampleType::UInt8, 1, 1, 0},
        DescribeCase{"Pcm16", WaveFormat(1, 2, 4, 16), true, SampleType::Int16, 2, 4, 0},
        DescribeCase{"Pcm24", WaveFormat(1, 2, 6, 24), true, SampleType::Int24, 2, 6, 0},
        DescribeCase{"Pcm32SixChannels", WaveFormat(1, 6, 24, 32), true, SampleType::Int32, 6, 24, 0},
        DescribeCase{"PcmWaveFormatOf16Bytes", Cut(WaveFormat(1, 2, 4, 16), 16), true, SampleType::Int16, 2, 4, 0},
        DescribeCase{"PaddedFrames", WaveFormat(1, 2, 8, 24), true, SampleType::Int24, 2, 8, 0},
        DescribeCase{"Float32", WaveFormat(3, 2, 8, 32), true, SampleType::Float32, 2, 8, 0},
        DescribeCase{"Float64", WaveFormat(3, 1, 8, 64), true, SampleType::Float64, 1, 8, 0},
        DescribeCase{"Extensible24In32", kExtensible24In32, true, SampleType::Int32, 6, 24, 0x60F},
        DescribeCase{"ExtensibleFloat", WaveFormat(0xFFFE, 2, 8, 32, Extension(32, 3, 3)), true, SampleType::Float32,
                     2, 8, 3},
        DescribeCase{"ExtensibleU8", WaveFormat(0xFFFE, 1, 1, 8, Extension(8, 4, 1)), true, SampleType::UInt8, 1, 1,
                     4},
        DescribeCase{"Pcm12", WaveFormat(1, 1, 2, 12), false, {}, 0, 0, 0},
        DescribeCase{"Float16", WaveFormat(3, 1, 2, 16), false, {}, 0, 0, 0},
        DescribeCase{"Mp3", WaveFormat(0x55, 2, 1, 0), false, {}, 0, 0, 0},
        DescribeCase{"ImaAdpcm", WaveFormat(0x11, 2, 1024, 4), false, {}, 0, 0, 0},
        DescribeCase{"NoChannels", WaveFormat(1, 0, 4, 16), false, {}, 0, 0, 0},
        DescribeCase{"BlockTooSmall", WaveFormat(1, 2, 5, 24), false, {}, 0, 0, 0},
        DescribeCase{"ShorterThanAWaveFormat", Cut(WaveFormat(1, 2, 4, 16), 15), false, {}, 0, 0, 0},
        DescribeCase{"ExtensibleCut", Cut(kExtensible24In32, 39), false, {}, 0, 0, 0},
        DescribeCase{"ExtensibleCbSizeTooSmall", WithByte(kExtensible24In32, 16, 21), false, {}, 0, 0, 0},
        DescribeCase{"ExtensibleMp3SubFormat", WaveFormat(0xFFFE, 2, 4, 16, Extension(16, 3, 0x55)), false, {}, 0, 0,
                     0},
        DescribeCase{"ExtensibleForeignGuid", WithByte(kExtensible24In32, 39, 0x72), false, {}, 0, 0, 0},
        DescribeCase{"ExtensibleFloat24", WaveFormat(0xFFFE, 2, 6, 24, Extension(24, 3, 3)), false, {}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
