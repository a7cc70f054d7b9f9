/*
 * Both directions check the destination length once, then convert sample by sample, leaving any
 * excess of dst untouched.
 */
#include "pixels/float_to_pcm16.hpp"

#include <cmath>
#include <cstddef>

namespace kestrom::aviutl::plugins::kernels {
namespace {

// Ties to even without the caller's rounding mode (a caller may have set
// another).
double RoundHalfEven(double x) {
    double r = std::floor(x);
    const double d = x - r;
    // fmod keeps the sign, so an odd negative floor gives -1: -2.5 has r = -3 and goes up to -2,
    // while 2.5 stays 2.
    if (d > 0.5 || (d == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return r;
}

}  // namespace

bool FloatToPcm16(std::span<const float> src, std::span<std::int16_t> dst) {
    if (dst.size() < src.size()) return false;
    for (std::size_t i = 0; i < src.size(); ++i) {
        const float v = src[i];
        double scaled = std::isnan(v) ? 0.0 : static_cast<double>(v) * 32768.0;
        // Clip before the cast, which is undefined for out-of-range values; 1.0 scales to 32768
        // and becomes 32767.
        if (scaled > 32767.0) scaled = 32767.0;
        if (scaled < -32768.0) scaled = -32768.0;
        dst[i] = static_cast<std::int16_t>(RoundHalfEven(scaled));
    }
    return true;
}

bool Pcm16ToFloatSamples(std::span<const std::int16_t> src, std::span<float> dst) {
    if (dst.size() < src.size()) return false;
    // FloatToPcm16 turns these results back into the same samples.
    for (std::size_t i = 0; i < src.size(); ++i) dst[i] = static_cast<float>(src[i]) / 32768.0f;
    return true;
}

}  // namespace kestrom::aviutl::plugins::kernels
