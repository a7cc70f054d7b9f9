/*
 * Checks what DescribeAudio makes of the bytes of a stream's strf chunk. Formats are assembled
 * with WaveFormat plus a codec extension where one is needed, then passed through one
 * parameterised test for layouts that must be delivered and another for those that must be
 * refused. Separate tests cover a format without its cbSize field, the extensible form, and how
 * many samples a given number of stored bytes holds. The tests share no state, so a new format
 * usually needs just a new row in one of the two tables.
 */
#include "audio_layout.hpp"

#include <gtest/gtest.h>

#include "avi_builder.hpp"
#include "riff.hpp"

namespace {

using namespace kestrom::examples::avi;
using namespace avi_test;

// Two bytes of extension, which WaveFormat then announces as a cbSize of 2. The count has to agree
// with the block size: a mono block of 256 bytes has a 4-byte header holding one sample and 252
// bytes holding two samples each, so 1 + 504 = 505.
Bytes ImaExtension(std::uint16_t samplesPerBlock) {
    Bytes e;
    PutU16(e, samplesPerBlock);
    return e;
}

// wSamplesPerBlock, wNumCoef and the seven standard coefficient pairs.
Bytes MsAdpcmExtension(std::uint16_t samplesPerBlock, std::uint16_t coefficients = 7) {
    // The pairs are signed, so they are cast to 16 unsigned bits when written; -256 is stored as
    // 0xFF00.
    static const std::int16_t kPairs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64},
                                              {240, 0}, {460, -208}, {392, -232}};
    Bytes e;
    PutU16(e, samplesPerBlock);
    PutU16(e, coefficients);
    // The field above takes whatever count the caller asks for, but the loop ends at the seven
    // pairs in the table. With the default of 7 the extension is 2 + 2 + 7 x 4 = 32 bytes.
    for (int i = 0; i < coefficients && i < 7; ++i) {
        PutU16(e, static_cast<std::uint16_t>(kPairs[i][0]));
        PutU16(e, static_cast<std::uint16_t>(kPairs[i][1]));
    }
    return e;
}

struct LayoutCase {
    const char* name;
    Bytes strf;
    AudioCoding coding;
    // Counted per channel. PCM and G.711 use 1, because there a block is a single sample frame.
    std::uint32_t samplesPerBlock;
    // The stored block size for PCM, but 2 bytes times the channel count for everything that is
    // decoded to 16 bits.
    std::uint16_t deliveredBlockAlign;
};

class DeliverableLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(DeliverableLayouts, GiveBlockSizesAndTheDeclaredFormat) {
    const LayoutCase& c = GetParam();
    const std::optional<AudioLayout> layout = DescribeAudio(c.strf);
    // An ASSERT rather than an EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->coding, c.coding);
    EXPECT_EQ(layout->samplesPerBlock, c.samplesPerBlock);
    EXPECT_EQ(layout->deliveredBlockAlign, c.deliveredBlockAlign);
    // Channels and rate are read back from the input at the offsets WaveFormat writes them to, 2
    // and 4, so a table row need not state them twice.
    const std::uint16_t channels = LoadU16(c.strf, 2);
    const std::uint32_t rate = LoadU32(c.strf, 4);
    if (c.coding == AudioCoding::Pcm) {
        EXPECT_EQ(layout->deliveredFormat, layout->storedFormat) << "PCM passes through as stored";
    } else {
        EXPECT_EQ(layout->deliveredFormat,
                  WaveFormat(1, channels, rate, static_cast<std::uint16_t>(2 * channels), 16))
            << "decoded to 16-bit PCM of the same rate and channels";
        EXPECT_EQ(layout->storedFormat, c.strf) << "the decoder gets the stream's own format";
    }
}

// Stereo IMA with 1024 bytes: 8 bytes of header leave 1016, one byte per stereo sample, so 1016 +
// 1 = 1017. Stereo MS ADPCM: 14 bytes of header leave 1010, plus the two samples in the header
// gives 1012. The mono block of 512 has a 7-byte header and 505 bytes of two samples each, again
// 1012. The row names become test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeliverableLayouts,
    testing::Values(
        LayoutCase{"Pcm8Mono", WaveFormat(1, 1, 44100, 1, 8), AudioCoding::Pcm, 1, 1},
        LayoutCase{"Pcm16Stereo", WaveFormat(1, 2, 48000, 4, 16), AudioCoding::Pcm, 1, 4},
        LayoutCase{"Float", WaveFormat(3, 2, 48000, 8, 32), AudioCoding::Pcm, 1, 8},
        LayoutCase{"Pcm24Stereo", WaveFormat(1, 2, 44100, 6, 24), AudioCoding::Pcm, 1, 6},
        LayoutCase{"Pcm32SixChannels", WaveFormat(1, 6, 48000, 24, 32), AudioCoding::Pcm, 1, 24},
        LayoutCase{"Float64Mono", WaveFormat(3, 1, 44100, 8, 64), AudioCoding::Pcm, 1, 8},
        LayoutCase{"ImaStereo1024", WaveFormat(0x11, 2, 48000, 1024, 4, ImaExtension(1017)), AudioCoding::ImaAdpcm,
                   1017, 4},
        LayoutCase{"ImaMono256", WaveFormat(0x11, 1, 22050, 256, 4, ImaExtension(505)), AudioCoding::ImaAdpcm, 505, 2},
        LayoutCase{"ImaWithoutExtension", WaveFormat(0x11, 1, 22050, 256, 4), AudioCoding::ImaAdpcm, 505, 2},
        LayoutCase{"MsStereo1024", WaveFormat(2, 2, 44100, 1024, 4, MsAdpcmExtension(1012)), AudioCoding::MsAdpcm,
                   1012, 4},
        LayoutCase{"MsMono512", WaveFormat(2, 1, 22050, 512, 4, MsAdpcmExtension(1012)), AudioCoding::MsAdpcm, 1012,
                   2},
        LayoutCase{"ALawStereo", WaveFormat(6, 2, 8000, 2, 8), AudioCoding::ALaw, 1, 4},
        LayoutCase{"MuLawMono", WaveFormat(7, 1, 8000, 1, 8), AudioCoding::MuLaw, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioLayoutPcm, ShortFormatIsCompletedWithCbSize) {
    Bytes pcmWaveFormat = WaveFormat(1, 2, 44100, 4, 16);
    // WaveFormat writes 18 bytes when there is no extension; cutting at 16 removes just cbSize.
    // The delivered format is expected to have it back as zero.
    pcmWaveFormat.resize(16);
    const std::optional<AudioLayout> layout = DescribeAudio(pcmWaveFormat);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->deliveredFormat, WaveFormat(1, 2, 44100, 4, 16));
}

TEST(AudioLayoutPcm, ExtensibleWithPcmSubFormatPassesThrough) {
    Bytes extension;
    PutU16(extension, 16);      // valid bits
    PutU32(extension, 3);       // channel mask
    PutU32(extension, 1);       // SubFormat: KSDATAFORMAT_SUBTYPE_PCM
    // The last 12 bytes of the SubFormat GUID, which bring the extension to 2 + 4 + 4 + 12 = 22
    // bytes.
    for (std::uint8_t b : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
        extension.push_back(b);
    }
    const Bytes strf = WaveFormat(0xFFFE, 2, 48000, 4, 16, extension);
    ASSERT_TRUE(DescribeAudio(strf));
    EXPECT_EQ(DescribeAudio(strf)->deliveredFormat, strf);

    Bytes other = strf;
    // 18 bytes of base format, then 6 for the valid bits and the channel mask, lead to the lowest
    // byte of SubFormat. Changing that one byte swaps the codec and leaves the rest of the GUID
    // intact.
    other[18 + 6] = 0x55;  // an MP3 SubFormat
    EXPECT_FALSE(DescribeAudio(other));

    Bytes floats = strf;
    floats[18 + 6] = 0x03;  // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
    ASSERT_TRUE(DescribeAudio(floats));
    EXPECT_EQ(DescribeAudio(floats)->deliveredFormat, floats);
}

struct RefusedCase {
    const char* name;
    Bytes strf;
};

class RefusedLayouts : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLayouts, AreNotDelivered) { EXPECT_FALSE(DescribeAudio(GetParam().strf)); }

// Changes the cbSize field at offset 16 and leaves the bytes after it alone, so that the announced
// and the real extension size differ. The format must be at least 18 bytes long.
Bytes WithCbSize(Bytes strf, std::uint16_t cbSize) {
    strf[16] = static_cast<std::uint8_t>(cbSize);
    strf[17] = static_cast<std::uint8_t>(cbSize >> 8);
    return strf;
}

// Each row breaks one rule. A cbSize of 20 leaves room for 4 of the 7 announced coefficient pairs,
// as (20 - 4) / 4 = 4. A stereo IMA block of 8 bytes is all header, and 13 bytes cannot hold the
// 14 of a stereo MS ADPCM header. Sample counts of 1000 contradict the 1017 and 1012 that the
// block sizes give.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLayouts,
    testing::Values(RefusedCase{"Mp3", WaveFormat(0x55, 2, 44100, 1, 0)},
                    RefusedCase{"TooShort", Bytes(15)},
                    RefusedCase{"NoChannels", WaveFormat(1, 0, 44100, 1, 8)},
                    RefusedCase{"NoRate", WaveFormat(1, 1, 0, 1, 8)},
                    RefusedCase{"NoBlockAlign", WaveFormat(1, 1, 44100, 0, 8)},
                    RefusedCase{"CbSizeBeyondFormat", WithCbSize(WaveFormat(1, 1, 44100, 1, 8), 2)},
                    RefusedCase{"Ima3Bit", WaveFormat(0x11, 1, 22050, 256, 3, ImaExtension(681))},
                    RefusedCase{"ImaBlockNoLargerThanHeader", WaveFormat(0x11, 2, 22050, 8, 4)},
                    RefusedCase{"ImaSamplesPerBlockDisagrees",
                                WaveFormat(0x11, 2, 48000, 1024, 4, ImaExtension(1000))},
                    RefusedCase{"MsWithoutCoefficients", WaveFormat(2, 2, 44100, 1024, 4)},
                    RefusedCase{"MsCoefficientsCut", WithCbSize(WaveFormat(2, 2, 44100, 1024, 4,
                                                                           MsAdpcmExtension(1012, 7)), 20)},
                    RefusedCase{"MsSamplesPerBlockDisagrees",
                                WaveFormat(2, 2, 44100, 1024, 4, MsAdpcmExtension(1000))},
                    RefusedCase{"MsBlockSmallerThanHeader", WaveFormat(2, 2, 44100, 13, 4, MsAdpcmExtension(1))},
                    RefusedCase{"G711BlockNotOneBytePerChannel", WaveFormat(6, 2, 8000, 4, 8)},
                    RefusedCase{"G711NotEightBits", WaveFormat(7, 1, 8000, 1, 16)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioLayoutCounts, ShortLastBlocksHoldTheSamplesTheirBytesCover) {
    const AudioLayout ima = *DescribeAudio(WaveFormat(0x11, 2, 48000, 1024, 4, ImaExtension(1017)));
    EXPECT_EQ(ima.SamplesInBlockBytes(0), 0u);
    EXPECT_EQ(ima.SamplesInBlockBytes(7), 0u) << "header incomplete";
    EXPECT_EQ(ima.SamplesInBlockBytes(8), 1u) << "the header holds the first sample";
    // Beyond the header, stereo IMA data comes in groups of 8 bytes, 4 per channel, so 7 extra
    // bytes add no sample.
    EXPECT_EQ(ima.SamplesInBlockBytes(15), 1u);
    EXPECT_EQ(ima.SamplesInBlockBytes(16), 9u) << "4 bytes a channel hold 8 samples";
    // More bytes than a block holds still count as one full block.
    EXPECT_EQ(ima.SamplesInBlockBytes(5000), 1017u);
    // Three full blocks and a 16-byte rest: 3051 + 9 = 3060.
    EXPECT_EQ(ima.SampleCount(3 * 1024 + 16), 3u * 1017 + 9);

    const AudioLayout ms = *DescribeAudio(WaveFormat(2, 2, 44100, 1024, 4, MsAdpcmExtension(1012)));
    EXPECT_EQ(ms.SamplesInBlockBytes(13), 0u);
    EXPECT_EQ(ms.SamplesInBlockBytes(14), 2u) << "the header holds two samples";
    EXPECT_EQ(ms.SamplesInBlockBytes(15), 3u) << "one byte holds one stereo sample";
    EXPECT_EQ(ms.SampleCount(2048), 2024u);

    const AudioLayout pcm = *DescribeAudio(WaveFormat(1, 2, 48000, 4, 16));
    EXPECT_EQ(pcm.SampleCount(10), 2u) << "a trailing partial sample frame is not a sample";
}

}  // namespace
