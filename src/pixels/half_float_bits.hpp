#pragma once

// IEEE half floats as the 64-bit frames carry them, by integer formulas on
// their bits, so that the reference and the vector versions agree exactly.
//
// Reading (HF64 to BGRA): a channel is clipped to 0..1 on its bits first:
// the sign bit set (negative values, -0, -infinity, negative NaN) gives 0,
// a NaN gives 0, anything above 0x3C00 (1.0, so values above 1 and
// +infinity) gives 1.0. Every half in 0..1 is a whole multiple of 2^-24;
// its value times 2^24 is V = h below 0x400 (zero and subnormals), else
// (1024 + (h & 0x3FF)) << ((h >> 10) - 1). It becomes the 16-bit value
// (V * 65535 + 2^23) >> 24, the nearest of 65535 * value, halves up (the
// scale PA64 uses: 1.0 is 65535).
//
// Writing (BGR to HF64): an 8-bit level v becomes the half nearest v / 255
// (never a tie: v / 255 is no sum of powers of two for 0 < v < 255), so 0
// is 0x0000 and 255 is 0x3C00.

#include <array>
#include <cstdint>

namespace kestrom::aviutl::plugins::kernels {

inline constexpr std::uint16_t kHalfOne = 0x3C00;
inline constexpr std::uint16_t kHalfInfinity = 0x7C00;

constexpr std::uint16_t ClipHalfBits(std::uint16_t h) {
    if ((h & 0x8000) != 0 || h > kHalfInfinity) return 0;
    return h > kHalfOne ? kHalfOne : h;
}

// `b` a clipped half (at most 0x3C00): its value times 2^24.
constexpr std::uint32_t ClippedHalfUnits(std::uint16_t b) {
    if (b < 0x400) return b;
    return (1024u + (b & 0x3FFu)) << ((b >> 10) - 1);
}

constexpr std::uint16_t HalfToUnorm16(std::uint16_t h) {
    const std::uint64_t units = ClippedHalfUnits(ClipHalfBits(h));
    return static_cast<std::uint16_t>((units * 65535 + (std::uint64_t{1} << 23)) >> 24);
}

constexpr std::uint16_t NearestHalfOfLevel(std::uint32_t v) {
    if (v == 0) return 0;
    // v / 255 lies in [2^-k, 2^(1-k)), k = 0..8.
    int k = 0;
    while ((v << k) < 255) ++k;
    const std::uint32_t scaled = v << (10 + k);
    std::uint32_t significand = scaled / 255;
    if (2 * (scaled % 255) > 255) ++significand;
    if (significand == 2048) {
        significand = 1024;
        --k;
    }
    return static_cast<std::uint16_t>(((15 - k) << 10) | (significand - 1024));
}

// Every level's half, as the reference writes them (and the AVX-512 rows
// look them up).
inline constexpr std::array<std::uint16_t, 256> kHalfOfLevel = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t v = 0; v < 256; ++v) table[v] = NearestHalfOfLevel(v);
    return table;
}();

// The vector versions take V to the 16-bit value in 32-bit lanes, with
// V = 256 * hi + lo: the value is hi + floor((lo * 2^16 + 2^23 - V) / 2^24).
constexpr bool UnitsToUnorm16InThirtyTwoBits() {
    for (std::uint32_t b = 0; b <= kHalfOne; ++b) {
        const auto units = static_cast<std::int32_t>(ClippedHalfUnits(static_cast<std::uint16_t>(b)));
        const std::int32_t x = ((units & 255) << 16) + (1 << 23) - units;
        const std::int32_t floorPart = x >= 0 ? x >> 24 : -((-x + (1 << 24) - 1) >> 24);
        if ((units >> 8) + floorPart != HalfToUnorm16(static_cast<std::uint16_t>(b))) return false;
    }
    return true;
}
static_assert(UnitsToUnorm16InThirtyTwoBits());
static_assert(HalfToUnorm16(kHalfOne) == 65535 && HalfToUnorm16(0x3800) == 32768);
static_assert(NearestHalfOfLevel(255) == kHalfOne && NearestHalfOfLevel(1) == 0x1C04);

}  // namespace kestrom::aviutl::plugins::kernels
