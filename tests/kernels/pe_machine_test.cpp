/*
 * Checks how the machine type is read from the first bytes of an executable file. A helper builds
 * small header images, which the table then cuts, alters or points elsewhere, and a single test
 * compares the answer for each. Whatever does not hold a complete, correctly signed header up to
 * the machine field must give Unknown, while a readable but different machine gives Other.
 */
#include "plugin_abi/pe_machine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using kestrom::aviutl::plugins::abi::PeMachine;
using kestrom::aviutl::plugins::abi::ReadPeMachine;

// A DOS header whose e_lfanew is `lfanew`, "PE\0\0" and `machine` there
// when lfanew is small enough to lie in a test image, then cut or grown to
// `size` bytes (0: keep all).
std::vector<std::uint8_t> Image(std::uint32_t lfanew, std::uint16_t machine, std::size_t size = 0,
                                const char* signature = "PE") {
    const bool inside = lfanew < 0x10000;
    // The 24 bytes are the 4-byte signature and the 20-byte file header after it; the lower bound
    // keeps the 0x40-byte DOS header whole. For an offset of 0x80 the image has 0x98 bytes. Larger
    // offsets outside the limit get the DOS header alone.
    std::vector<std::uint8_t> bytes(inside ? std::max<std::size_t>(0x40, std::size_t{lfanew} + 24) : 0x40, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<std::uint8_t>(lfanew >> (8 * i));
    if (inside) {
        bytes[lfanew] = static_cast<std::uint8_t>(signature[0]);
        bytes[lfanew + 1] = static_cast<std::uint8_t>(signature[1]);
        bytes[lfanew + 4] = static_cast<std::uint8_t>(machine);
        bytes[lfanew + 5] = static_cast<std::uint8_t>(machine >> 8);
    }
    // With the header at 0x80 the machine field takes bytes 0x84 and 0x85, so a size of 0x85 cuts
    // it in half and 0x86 just keeps it. Growing adds zeros.
    if (size != 0) bytes.resize(size);
    return bytes;
}

struct PeCase {
    const char* name;
    std::vector<std::uint8_t> head;
    PeMachine machine;
};

class PeMachineRead : public testing::TestWithParam<PeCase> {};

TEST_P(PeMachineRead, NamesTheMachineOnlyWhereTheHeaderHoldsIt) {
    EXPECT_EQ(ReadPeMachine(GetParam().head), GetParam().machine);
}

// The offsets near the top of 32 bits test the bounds check itself: 0xFFFFFFFF + 6 would wrap to 5
// in 32-bit arithmetic and seem to lie inside the image.
INSTANTIATE_TEST_SUITE_P(
    Headers, PeMachineRead,
    testing::Values(
        PeCase{"I386", Image(0x80, 0x014C), PeMachine::I386},
        PeCase{"Amd64", Image(0x80, 0x8664), PeMachine::Amd64},
        PeCase{"Arm64IsOther", Image(0x80, 0xAA64), PeMachine::Other},
        PeCase{"HeaderRightAfterDosHeader", Image(0x40, 0x8664), PeMachine::Amd64},
        PeCase{"Empty", {}, PeMachine::Unknown},
        PeCase{"OnlyMz", {'M', 'Z'}, PeMachine::Unknown},
        PeCase{"CutBeforeLfanew", Image(0x80, 0x8664, 0x3E), PeMachine::Unknown},
        PeCase{"CutInsideMachine", Image(0x80, 0x8664, 0x85), PeMachine::Unknown},
        PeCase{"CutJustAfterMachine", Image(0x80, 0x014C, 0x86), PeMachine::I386},
        PeCase{"LfanewAtEnd", Image(0x80, 0x8664, 0x80), PeMachine::Unknown},
        PeCase{"LfanewFarBeyond", Image(0xFFFFFFF0u, 0, 0x100), PeMachine::Unknown},
        PeCase{"LfanewWrapsAround", Image(0xFFFFFFFFu, 0, 0x100), PeMachine::Unknown},
        PeCase{"NoMz", [] { auto b = Image(0x80, 0x8664); b[0] = 'Z'; return b; }(), PeMachine::Unknown},
        PeCase{"NotPeSignature", Image(0x80, 0x8664, 0, "NE"), PeMachine::Unknown},
        PeCase{"TextFile", std::vector<std::uint8_t>(200, 'a'), PeMachine::Unknown}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
