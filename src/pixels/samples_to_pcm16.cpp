#include "pixels/samples_to_pcm16.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace kestrom::aviutl::plugins::kernels {
namespace {

constexpr double kG = 0.70710678118654752440;  // 1/sqrt(2), -3 dB
constexpr std::uint32_t kPositions = 18;       // FRONT_LEFT ... TOP_BACK_RIGHT

struct Weights {
    double left, right;
};

// By speaker position, in dwChannelMask bit order.
constexpr Weights kDownmix[kPositions] = {
    {1, 0},        // FRONT_LEFT
    {0, 1},        // FRONT_RIGHT
    {kG, kG},      // FRONT_CENTER
    {0, 0},        // LOW_FREQUENCY
    {kG, 0},       // BACK_LEFT
    {0, kG},       // BACK_RIGHT
    {1, 0},        // FRONT_LEFT_OF_CENTER
    {0, 1},        // FRONT_RIGHT_OF_CENTER
    {0.5, 0.5},    // BACK_CENTER
    {kG, 0},       // SIDE_LEFT
    {0, kG},       // SIDE_RIGHT
    {0.5, 0.5},    // TOP_CENTER
    {kG, 0},       // TOP_FRONT_LEFT
    {0.5, 0.5},    // TOP_FRONT_CENTER
    {0, kG},       // TOP_FRONT_RIGHT
    {kG, 0},       // TOP_BACK_LEFT
    {0.5, 0.5},    // TOP_BACK_CENTER
    {0, kG},       // TOP_BACK_RIGHT
};

std::int32_t LoadSigned(const std::uint8_t* p, std::uint32_t bytes) {
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    // Sign-extend from the top bit of the container.
    const std::uint32_t shift = 32 - 8 * bytes;
    return static_cast<std::int32_t>(v << shift) >> shift;
}

// `x` is no NaN.
double LimitUnit(double x) { return x < -1 ? -1 : x > 1 ? 1 : x; }

// A float sample; NaN (a signalling one too) is 0. NaN is told by the bits:
// widening or comparing a signalling NaN raises the invalid-operation
// exception, which the calling program may have unmasked.
template <typename Float, typename Bits>
double FloatUnit(const std::uint8_t* p) {
    Bits bits;
    std::memcpy(&bits, p, sizeof bits);
    constexpr Bits kMagnitude = ~Bits{0} >> 1;
    constexpr Bits kInfinity = std::bit_cast<Bits>(std::numeric_limits<Float>::infinity());
    if ((bits & kMagnitude) > kInfinity) return 0;
    return LimitUnit(std::bit_cast<Float>(bits));
}

// The sample as a fraction of full scale; exact for every integer type.
template <SampleType type>
double Unit(const std::uint8_t* p) {
    if constexpr (type == SampleType::UInt8) {
        return (static_cast<std::int32_t>(p[0]) - 128) / 128.0;
    } else if constexpr (type == SampleType::Int16) {
        return LoadSigned(p, 2) / 32768.0;
    } else if constexpr (type == SampleType::Int24) {
        return LoadSigned(p, 3) / 8388608.0;
    } else if constexpr (type == SampleType::Int32) {
        return LoadSigned(p, 4) / 2147483648.0;
    } else if constexpr (type == SampleType::Float32) {
        return FloatUnit<float, std::uint32_t>(p);
    } else {
        return FloatUnit<double, std::uint64_t>(p);
    }
}

// x (a fraction of full scale) x 32768, to nearest with ties to even,
// clipped. Written out rather than left to the floating-point rounding mode,
// which the calling program may have changed.
std::int16_t ToPcm16(double x) {
    const double y = x * 32768.0;
    if (std::isnan(y)) return 0;
    if (y >= 32767.0) return 32767;
    if (y <= -32768.0) return -32768;
    const double below = std::floor(y);
    auto value = static_cast<std::int32_t>(below);
    const double fraction = y - below;
    if (fraction > 0.5 || (fraction == 0.5 && (value & 1) != 0)) ++value;
    return static_cast<std::int16_t>(value);
}

void Store(std::uint8_t* p, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
}

// Per channel, its left and right weight, already scaled.
std::vector<Weights> DownmixWeights(const AudioSampleFormat& format) {
    const std::uint32_t mask = format.channelMask != 0 || format.channels >= 32
                                   ? format.channelMask
                                   : (std::uint32_t{1} << format.channels) - 1;
    std::vector<Weights> weights(format.channels, Weights{0, 0});
    std::uint32_t channel = 0;
    for (std::uint32_t bit = 0; bit < 32 && channel < format.channels; ++bit) {
        if ((mask & (std::uint32_t{1} << bit)) == 0) continue;
        if (bit < kPositions) weights[channel] = kDownmix[bit];
        ++channel;
    }
    double left = 0, right = 0;
    for (const Weights& w : weights) {
        left += w.left;
        right += w.right;
    }
    const double largest = left > right ? left : right;
    const double scale = largest > 0 ? 1 / largest : 0;
    for (Weights& w : weights) w = {w.left * scale, w.right * scale};
    return weights;
}

template <SampleType type>
void Convert(const std::uint8_t* src, const AudioSampleFormat& format, std::uint8_t* dst, std::size_t frames) {
    const std::uint32_t sampleBytes = SampleBytes(type);
    if (format.channels <= 2) {
        const std::uint32_t channels = format.channels;
        for (std::size_t f = 0; f < frames; ++f, src += format.frameBytes) {
            for (std::uint32_t c = 0; c < channels; ++c, dst += 2) {
                Store(dst, ToPcm16(Unit<type>(src + c * sampleBytes)));
            }
        }
        return;
    }
    const std::vector<Weights> weights = DownmixWeights(format);
    for (std::size_t f = 0; f < frames; ++f, src += format.frameBytes, dst += 4) {
        double left = 0, right = 0;
        for (std::uint32_t c = 0; c < format.channels; ++c) {
            const double v = Unit<type>(src + c * sampleBytes);
            left += weights[c].left * v;
            right += weights[c].right * v;
        }
        Store(dst, ToPcm16(left));
        Store(dst + 2, ToPcm16(right));
    }
}

}  // namespace

std::uint32_t Pcm16Channels(const AudioSampleFormat& format) {
    if (!IsUsable(format)) return 0;
    return format.channels == 1 ? 1 : 2;
}

bool SamplesToPcm16(std::span<const std::uint8_t> src, const AudioSampleFormat& format, std::span<std::uint8_t> dst,
                    std::size_t frames) {
    const std::uint32_t outChannels = Pcm16Channels(format);
    if (outChannels == 0) return false;
    if (frames == 0) return true;
    // Compared by division, so that no product can wrap.
    const std::size_t lastFrameBytes = std::size_t{format.channels} * SampleBytes(format.type);
    if (src.size() < lastFrameBytes || (frames - 1) > (src.size() - lastFrameBytes) / format.frameBytes) return false;
    if (frames > dst.size() / (std::size_t{outChannels} * 2)) return false;
    switch (format.type) {
        case SampleType::UInt8: Convert<SampleType::UInt8>(src.data(), format, dst.data(), frames); break;
        case SampleType::Int16: Convert<SampleType::Int16>(src.data(), format, dst.data(), frames); break;
        case SampleType::Int24: Convert<SampleType::Int24>(src.data(), format, dst.data(), frames); break;
        case SampleType::Int32: Convert<SampleType::Int32>(src.data(), format, dst.data(), frames); break;
        case SampleType::Float32: Convert<SampleType::Float32>(src.data(), format, dst.data(), frames); break;
        case SampleType::Float64: Convert<SampleType::Float64>(src.data(), format, dst.data(), frames); break;
    }
    return true;
}

}  // namespace kestrom::aviutl::plugins::kernels
