// The audio sample conversion to 16-bit PCM and the reading of WAVEFORMATEX
// blocks, with any format, channel count, mask, frame count and buffer
// sizes. A call must accept exactly when the format is usable and both spans
// are long enough, write nothing when it refuses and nothing past the
// output's end; one and two channels must give each sample's nearest 16-bit
// value, and a mix must stay within the loudest channel's level.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_bytes.hpp"
#include "pixels/audio_sample_format.hpp"
#include "pixels/samples_to_pcm16.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using kestrom::fuzz::Fail;
using kestrom::fuzz::FuzzBytes;
using kestrom::fuzz::Untouched;

// The sample as a fraction of full scale, worked out apart from the kernel:
// integers by their top bit's weight, floats limited to [-1, 1], NaN as 0.
double Fraction(const std::uint8_t* p, SampleType type) {
    std::uint64_t raw = 0;
    const std::uint32_t bytes = SampleBytes(type);
    for (std::uint32_t i = 0; i < bytes; ++i) raw |= std::uint64_t{p[i]} << (8 * i);
    double x = 0;
    switch (type) {
        case SampleType::UInt8: x = (double(raw) - 128) / 128; break;
        case SampleType::Int16:
        case SampleType::Int24:
        case SampleType::Int32: {
            const std::uint64_t sign = std::uint64_t{1} << (8 * bytes - 1);
            const double v = double(raw & (sign - 1)) - ((raw & sign) != 0 ? double(sign) : 0);
            x = v / double(sign);
            break;
        }
        case SampleType::Float32: {
            float f;
            std::memcpy(&f, p, 4);
            x = f;
            break;
        }
        case SampleType::Float64: std::memcpy(&x, p, 8); break;
    }
    if (std::isnan(x)) return 0;
    return x < -1 ? -1 : x > 1 ? 1 : x;
}

AudioSampleFormat TakeFormat(FuzzBytes& in) {
    if ((in.TakeByte() & 1) != 0) {
        // Through a WAVEFORMATEX block of any length up to 48 bytes.
        const std::size_t size = in.TakeByte() % 49;
        const std::vector<std::uint8_t> block = in.TakeBytes(size);
        const std::optional<AudioSampleFormat> format = DescribeWaveFormat(block);
        if (format && !IsUsable(*format)) Fail("a described format is not usable");
        if (format) return *format;
    }
    AudioSampleFormat format;
    format.type = static_cast<SampleType>(in.TakeByte() % 7);  // 6 is no type
    const std::uint8_t channels = in.TakeByte();
    format.channels = (channels & 0x80) != 0 ? in.TakeUInt16() : channels % 12;
    format.frameBytes = in.TakeUInt16() % 200;
    format.channelMask = in.TakeUInt32();
    return format;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    const AudioSampleFormat format = TakeFormat(in);
    const std::size_t frames = in.TakeUInt16() % 4096;
    const std::uint32_t outChannels = Pcm16Channels(format);
    const std::size_t outBytes = frames * outChannels * 2;
    const std::size_t dstBytes = kestrom::fuzz::PickDestinationSize(in, static_cast<std::int64_t>(outBytes));
    const std::vector<std::uint8_t> src = in.TakeRest();

    const bool usable = IsUsable(format);
    if (usable != (outChannels != 0)) Fail("channels given for an unusable format");
    const std::uint64_t srcNeeded =
        frames == 0 ? 0 : (frames - 1) * std::uint64_t{format.frameBytes} + std::uint64_t{format.channels} * SampleBytes(format.type);
    const bool fits = usable && src.size() >= srcNeeded && dstBytes >= outBytes;

    std::vector<std::uint8_t> dst = Untouched(dstBytes);
    const bool converted = SamplesToPcm16(src, format, dst, frames);
    if (converted != fits) Fail("accepted where it should refuse, or refused where it should accept");
    if (!converted) {
        if (dst != Untouched(dstBytes)) Fail("a refused call wrote");
        return 0;
    }
    const std::vector<std::uint8_t> pattern = Untouched(dstBytes);
    if (!std::equal(dst.begin() + outBytes, dst.end(), pattern.begin() + outBytes)) Fail("wrote past the samples");

    const std::uint32_t sampleBytes = SampleBytes(format.type);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::uint8_t* frame = src.data() + f * format.frameBytes;
        double loudest = 0;
        for (std::uint32_t c = 0; c < format.channels; ++c) {
            loudest = std::max(loudest, std::fabs(Fraction(frame + c * sampleBytes, format.type)));
        }
        for (std::uint32_t c = 0; c < outChannels; ++c) {
            const std::uint8_t* p = dst.data() + (f * outChannels + c) * 2;
            const int out = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
            if (format.channels <= 2) {
                // The nearest value, or the clipped one at the top.
                const double exact = Fraction(frame + c * sampleBytes, format.type) * 32768;
                const double wanted = exact > 32767 ? 32767 : exact;
                if (std::fabs(out - wanted) > 0.5) Fail("a sample is not its nearest 16-bit value");
            } else if (std::fabs(double(out)) > loudest * 32768 + 0.5 + 1e-6) {
                Fail("a mix is louder than its loudest channel");
            }
        }
    }
    return 0;
}
