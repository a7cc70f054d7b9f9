// The fast PA64 and HF64 conversions work in floats: whatever floating-point
// mode the caller set (rounding, flushing to zero, exceptions unmasked as
// some language runtimes leave them), they give the reference's bytes,
// raise nothing and leave the caller's mode as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kernels/caller_float_mode.hpp"
#include "kernels/kernel_isa.hpp"
#include "pixels/cpu_features.hpp"
#include "pixels/hf64_to_bgra.hpp"
#include "pixels/pa64_to_bgra.hpp"

#if KESTROM_KERNELS_X86

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

struct CallerMode {
    const char* name;
    unsigned mxcsr;
};

constexpr unsigned kRounding = 0x6000;
constexpr unsigned kFlushAndDenormalsZero = 0x8040;

constexpr CallerMode kModes[] = {
    {"Down", (kMxcsrDefault & ~kRounding) | 0x2000},
    {"Up", (kMxcsrDefault & ~kRounding) | 0x4000},
    {"TowardZero", kMxcsrDefault | kRounding},
    {"FlushAndDenormalsZero", kMxcsrDefault | kFlushAndDenormalsZero},
    {"ExceptionsUnmasked", kMxcsrExceptionsUnmasked},
};

// Every 16-bit pattern as a colour (and as a NaN, infinity, negative or
// subnormal half), each alpha pattern beside another colour.
std::vector<std::uint8_t> EveryPatternRow() {
    std::vector<std::uint8_t> row(65536 * 8);
    for (std::uint32_t k = 0; k < 65536; ++k) {
        const std::uint16_t values[4] = {static_cast<std::uint16_t>(k), static_cast<std::uint16_t>(~k),
                                         static_cast<std::uint16_t>(k * 40503u), static_cast<std::uint16_t>(k * 7919u)};
        for (int c = 0; c < 4; ++c) {
            row[8 * k + 2 * c] = static_cast<std::uint8_t>(values[c] & 0xFF);
            row[8 * k + 2 * c + 1] = static_cast<std::uint8_t>(values[c] >> 8);
        }
    }
    return row;
}

using Convert = bool (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>, std::int32_t, std::int32_t);

class WideFormatsFloatMode : public testing::TestWithParam<KernelIsa> {};

TEST_P(WideFormatsFloatMode, GiveTheReferenceBytesAndLeaveTheCallersMode) {
    const struct {
        const char* name;
        Convert fast, reference;
    } conversions[] = {{"Pa64ToBgra", &Pa64ToBgra, &Pa64ToBgraReference},
                       {"Hf64ToBgra", &Hf64ToBgra, &Hf64ToBgraReference}};
    const std::vector<std::uint8_t> src = EveryPatternRow();
    const ScopedKernelIsa isa(GetParam());
    for (const auto& conversion : conversions) {
        std::vector<std::uint8_t> expected(65536 * 4);
        ASSERT_TRUE(conversion.reference(src, expected, 65536, 1));
        for (const CallerMode& mode : kModes) {
            std::vector<std::uint8_t> got(expected.size());
            unsigned after = 0;
            {
                const CallerFloatMode caller(mode.mxcsr);
                ASSERT_TRUE(conversion.fast(src, got, 65536, 1));
                after = ReadMxcsr();
            }
            EXPECT_EQ(got, expected) << conversion.name << " " << mode.name;
            EXPECT_EQ(after & kMxcsrControl, mode.mxcsr & kMxcsrControl) << conversion.name << " " << mode.name;
        }
    }
}

KESTROM_INSTANTIATE_FOR_FAST_ISAS(WideFormatsFloatMode);

}  // namespace

#endif
