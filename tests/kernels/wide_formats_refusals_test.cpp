// The PA64, HF64 and sample conversions refuse negative sizes and spans too
// short for the frame, and then write nothing at all (as the other kernels
// do: refusals_test.cpp).

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <limits>
#include <string>
#include <vector>

#include "kernels/kernel_test_support.hpp"
#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_pa64.hpp"
#include "pixels/hf64_to_bgra.hpp"
#include "pixels/pa64_to_bgra.hpp"
#include "pixels/pcm16_to_float.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The static vector lives until the program exits, so spans cut from it stay valid after Source
// returns.
const std::vector<std::uint8_t>& Plenty() {
    static const std::vector<std::uint8_t> bytes(4096, 0x3C);
    return bytes;
}

// `size` must not exceed the 4096 bytes of Plenty, since first() has no defined result beyond the
// end.
std::span<const std::uint8_t> Source(std::size_t size) { return std::span(Plenty()).first(size); }

// `call` binds everything but the destination, which the test allocates with exactly dstSize
// bytes.
struct WideRefusalCase {
    std::string name;
    std::size_t dstSize;
    std::function<bool(std::span<std::uint8_t>)> call;
};

class WideFormatRefusals : public testing::TestWithParam<WideRefusalCase> {};

TEST_P(WideFormatRefusals, ReturnFalseAndWriteNothing) {
    auto dst = Untouched(GetParam().dstSize);
    EXPECT_FALSE(GetParam().call(dst));
    // Comparing with a second Untouched buffer relies on it giving the same bytes for the same
    // size.
    EXPECT_EQ(dst, Untouched(GetParam().dstSize));
}

using Frame = bool (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>, std::int32_t, std::int32_t);

// 3 x 2 frames: 64-bit rows 24 bytes, BGRA rows 12, BGR rows 12.
std::vector<WideRefusalCase> Cases() {
    std::vector<WideRefusalCase> cases;
    struct Conversion {
        const char* name;
        Frame convert;
        std::size_t srcBytes, dstBytes;
    };
    // Sizes are exact for 3 x 2. A BGR row has 9 bytes of pixels padded to 12, so a 23-byte source
    // lacks only padding and must still be refused.
    const Conversion conversions[] = {
        {"Pa64ToBgra", &Pa64ToBgra, 48, 24},          {"Pa64ToBgraReference", &Pa64ToBgraReference, 48, 24},
        {"Hf64ToBgra", &Hf64ToBgra, 48, 24},          {"Hf64ToBgraReference", &Hf64ToBgraReference, 48, 24},
        {"BgrToPa64", &BgrToPa64, 24, 48},            {"BgrToPa64Reference", &BgrToPa64Reference, 24, 48},
        {"BgrToHf64", &BgrToHf64, 24, 48},            {"BgrToHf64Reference", &BgrToHf64Reference, 24, 48},
    };
    for (const Conversion& c : conversions) {
        // The lambdas outlive this array, so they capture copies of these locals.
        const Frame f = c.convert;
        const std::size_t in = c.srcBytes, out = c.dstBytes;
        const std::string name = c.name;
        cases.push_back({name + "SourceShort", out, [=](auto d) { return f(Source(in - 1), d, 3, 2); }});
        cases.push_back({name + "DestinationShort", out - 1, [=](auto d) { return f(Source(in), d, 3, 2); }});
        cases.push_back({name + "NegativeWidth", out, [=](auto d) { return f(Source(in), d, -3, 2); }});
        cases.push_back({name + "NegativeHeight", out, [=](auto d) { return f(Source(in), d, 3, -2); }});
        // At 8 bytes a pixel this frame needs almost 2^65 bytes. Wrapped to signed 64 bits that is
        // -34359738360, which a plain length comparison would accept.
        cases.push_back({name + "SizesBeyond64Bits", out, [=](auto d) { return f(Source(4096), d, kMax, kMax); }});
    }
    using Samples = bool (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>, std::int64_t);
    // Capturing the structured binding `s` in the lambdas needs C++20.
    for (const auto& [name, s] : {std::pair<std::string, Samples>{"Pcm16ToFloat", &Pcm16ToFloat},
                                  std::pair<std::string, Samples>{"Pcm16ToFloatReference", &Pcm16ToFloatReference}}) {
        // Six samples need 12 source and 24 destination bytes; this case and the next each take
        // one byte from one side.
        cases.push_back({name + "SourceShort", 24, [=](auto d) { return s(Source(11), d, 6); }});
        cases.push_back({name + "DestinationShort", 23, [=](auto d) { return s(Source(12), d, 6); }});
        cases.push_back({name + "NegativeCount", 24, [=](auto d) { return s(Source(12), d, -1); }});
        // Doubling this count wraps to -2 and quadrupling it to -4, so a check on wrapped byte
        // sizes would let it through.
        cases.push_back({name + "CountBeyondAnyBuffer", 24,
                         [=](auto d) { return s(Source(4096), d, std::numeric_limits<std::int64_t>::max()); }});
    }
    return cases;
}

// The names become test name suffixes, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(AllWideFormats, WideFormatRefusals, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
