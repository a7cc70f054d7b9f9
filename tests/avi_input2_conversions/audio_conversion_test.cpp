// Audio the second-generation plug-in hands over: every stored depth turned
// into 16-bit PCM or 32-bit float sample frame for sample frame, and the
// formats it cannot hand over refused.

#include "audio_conversion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "riff.hpp"

namespace {

using kestrom::examples::avi::AudioConversion;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
// With this tag the sample type is not in the tag itself but in the SubFormat, so `Format` has to
// build the longer block.
constexpr std::uint16_t kExtensible = 0xFFFE;

// A WAVEFORMATEX, or a WAVEFORMATEXTENSIBLE whose SubFormat is `subFormat`.
Bytes Format(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::uint16_t subFormat = 0) {
    using kestrom::examples::avi::StoreU16;
    using kestrom::examples::avi::StoreU32;
    // 18 bytes end with cbSize; the extensible form adds 22 more. The zero fill leaves cbSize 0 in
    // the short form and the channel mask 0 in the long one.
    Bytes f(tag == kExtensible ? 40 : 18, 0);
    StoreU16(f, 0, tag);
    StoreU16(f, 2, channels);
    StoreU32(f, 4, 44100);
    StoreU32(f, 8, 44100u * channels * bits / 8);
    // Multiplied before dividing, so depths that are not whole bytes still give a block: 2
    // channels of 12 bits make 3, and 2 of 4 bits make 1.
    StoreU16(f, 12, static_cast<std::uint16_t>(channels * bits / 8));
    StoreU16(f, 14, bits);
    if (tag == kExtensible) {
        StoreU16(f, 16, 22);
        StoreU16(f, 18, bits);
        // The first four bytes of the SubFormat GUID carry the tag; the tail fills the other
        // twelve, bytes 28 to 39.
        StoreU32(f, 24, subFormat);
        const std::uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        std::memcpy(f.data() + 28, tail, sizeof tail);
    }
    return f;
}

// Copies rather than casts, since a byte buffer must not be read through a float pointer. Bytes
// short of a whole float at the end are dropped.
std::vector<float> AsFloats(const Bytes& bytes) {
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// The buffer is one byte longer than the frames need, and that byte must still hold its fill value
// afterwards. `frames` must not exceed what `source` holds, or the tail of the result is just
// fill.
Bytes ConvertAll(const AudioConversion& c, const Bytes& source, std::size_t frames) {
    Bytes out(frames * c.BlockAlign() + 1, 0xCD);
    c.Convert(source, out, frames);
    EXPECT_EQ(out.back(), 0xCD) << "nothing past the frames";
    out.pop_back();
    return out;
}

struct Case {
    const char* name;
    Bytes format;
    std::uint16_t tag, bits;  // what the host gets
    bool copy;
};

class Declared : public testing::TestWithParam<Case> {};

TEST_P(Declared, AsAPlainFormatOfTheSameRateAndChannels) {
    const Case& c = GetParam();
    const auto conversion = AudioConversion::For(c.format);
    // Has to be an assertion that stops the test, because the next lines dereference the result.
    ASSERT_TRUE(conversion);
    const Bytes& f = conversion->Format();
    ASSERT_EQ(f.size(), 18u);
    using kestrom::examples::avi::LoadU16;
    using kestrom::examples::avi::LoadU32;
    EXPECT_EQ(LoadU16(f, 0), c.tag);
    EXPECT_EQ(LoadU16(f, 2), LoadU16(c.format, 2));
    EXPECT_EQ(LoadU32(f, 4), 44100u);
    EXPECT_EQ(LoadU16(f, 14), c.bits);
    // The block follows the new depth, not the source's: stereo s24 goes from 6 bytes a frame to 2
    // x 32 / 8 = 8, and the byte rate from 264600 to 352800.
    EXPECT_EQ(LoadU16(f, 12), LoadU16(c.format, 2) * c.bits / 8);
    EXPECT_EQ(LoadU32(f, 8), 44100u * LoadU16(f, 12));
    EXPECT_EQ(LoadU16(f, 16), 0) << "cbSize";
    EXPECT_EQ(conversion->SourceBlockAlign(), LoadU16(c.format, 12));
    EXPECT_EQ(conversion->IsCopy(), c.copy);
}

// 8-bit samples widen to 16-bit PCM; 24-bit, 32-bit integer and 64-bit float samples become 32-bit
// float. The copies are s16 and f32, also from an extensible header, where the samples stay as
// they are though the header shrinks to 18 bytes.
INSTANTIATE_TEST_SUITE_P(
    Formats, Declared,
    testing::Values(Case{"u8", Format(kPcm, 1, 8), kPcm, 16, false}, Case{"s16", Format(kPcm, 2, 16), kPcm, 16, true},
                    Case{"s24", Format(kPcm, 2, 24), kFloat, 32, false},
                    Case{"s32", Format(kPcm, 2, 32), kFloat, 32, false},
                    Case{"f32", Format(kFloat, 2, 32), kFloat, 32, true},
                    Case{"f64", Format(kFloat, 1, 64), kFloat, 32, false},
                    Case{"extensible_s16_51", Format(kExtensible, 6, 16, kPcm), kPcm, 16, true},
                    Case{"extensible_f32", Format(kExtensible, 2, 32, kFloat), kFloat, 32, true},
                    Case{"extensible_s24", Format(kExtensible, 2, 24, kPcm), kFloat, 32, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioConversion, RefusesWhatIsNeitherPcmNorFloatOfAWholeByteDepth) {
    Bytes adpcm = Format(kPcm, 2, 4);
    // Overwrites the low byte of the little-endian tag, turning 1 into 0x11.
    adpcm[0] = 0x11;
    Bytes badBlock = Format(kPcm, 2, 16);
    badBlock[12] = 3;  // nBlockAlign not channels x bytes
    Bytes extensibleOther = Format(kExtensible, 2, 16, 2);
    Bytes extensibleShort = Format(kExtensible, 2, 16, kPcm);
    // Ends inside the SubFormat: its first four bytes are there, the rest of the GUID is not.
    extensibleShort.resize(30);
    for (const Bytes& format : {adpcm, Format(kPcm, 2, 12), Format(kPcm, 2, 40), Format(kFloat, 2, 16),
                                Format(kPcm, 0, 16), badBlock, extensibleOther, extensibleShort, Bytes(15, 0)}) {
        EXPECT_FALSE(AudioConversion::For(format)) << "tag " << format[0] << " bits " << int(format.size() > 14 ? format[14] : 0);
    }
}

// Integer depths to their nearest value, at the ends of their ranges too.
TEST(AudioConversion, SamplesKeepTheirValue) {
    {
        const auto c = AudioConversion::For(Format(kPcm, 1, 8));
        // Unsigned 8-bit has its zero at 128, so a sample becomes (v - 128) x 256: 1 gives -32512,
        // stored as 00 81, and 255 gives 32512, stored as 00 7F.
        const Bytes out = ConvertAll(*c, {0, 1, 127, 128, 129, 255}, 6);
        const Bytes expected = {0x00, 0x80, 0x00, 0x81, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x7F};
        EXPECT_EQ(out, expected);
    }
    {
        const auto c = AudioConversion::For(Format(kPcm, 2, 24));
        // Little-endian samples -8388608, 8388607, 0 and 1, divided by 2^23. A float's 24-bit
        // significand holds each of them exactly, so plain equality works.
        const Bytes in = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
        const std::vector<float> out = AsFloats(ConvertAll(*c, in, 2));
        EXPECT_EQ(out, (std::vector<float>{-1.0f, 8388607.0f / 8388608.0f, 0.0f, 1.0f / 8388608.0f}));
    }
    {
        const auto c = AudioConversion::For(Format(kPcm, 1, 32));
        // -2^31, 2^30 and -1 over 2^31. These three fit a float exactly; a 32-bit sample with more
        // significant bits would be rounded.
        const Bytes in = {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0xFF};
        const std::vector<float> out = AsFloats(ConvertAll(*c, in, 3));
        EXPECT_EQ(out, (std::vector<float>{-1.0f, 0.5f, static_cast<float>(-1.0 / 2147483648.0)}));
    }
    {
        const auto c = AudioConversion::For(Format(kFloat, 2, 64));
        // -1.5 lies beyond full scale and must come through unclipped; 1e-3 has no exact binary
        // form and must round to the same float as the literal.
        const double values[4] = {0.25, -1.5, 1e-3, 0.0};
        Bytes in(sizeof values);
        std::memcpy(in.data(), values, sizeof values);
        EXPECT_EQ(AsFloats(ConvertAll(*c, in, 2)), (std::vector<float>{0.25f, -1.5f, 1e-3f, 0.0f}));
    }
    {
        const auto c = AudioConversion::For(Format(kExtensible, 6, 16, kPcm));
        Bytes in(3 * 12);
        // Steps of 7 give the 36 bytes different values, up to 245, so a swapped channel or frame
        // would show.
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 7);
        EXPECT_EQ(ConvertAll(*c, in, 3), in) << "as stored";
    }
}

// Only whole frames the source and the output both hold are converted.
TEST(AudioConversion, ConvertsNoMoreThanBothSidesHold) {
    const auto c = AudioConversion::For(Format(kPcm, 2, 24));
    const Bytes in(6 * 3 + 5, 0);  // three frames and part of a fourth
    Bytes out(4 * 8, 0xCD);
    // Ten frames are asked for, the output has room for four of 8 bytes, and the 23 source bytes
    // hold three whole ones, so three is the limit here. Zero samples become 0.0f, whose bytes are
    // all zero and stand out from the fill.
    c->Convert(in, out, 10);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 3 * 8, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(out[3 * 8], 0xCD);
}

}  // namespace
