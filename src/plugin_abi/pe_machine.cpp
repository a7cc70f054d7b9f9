/*
 * Classifies a PE image from its leading bytes alone, checking that each header fits before
 * reading it, so that short or malformed input ends in Unknown instead of a read past the span.
 */
#include "plugin_abi/pe_machine.hpp"

namespace kestrom::aviutl::plugins::abi {

namespace {

constexpr std::size_t kLfanewOffset = 0x3C;
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;

// Little-endian by shifts, so alignment and host byte order do not matter; the caller must already
// know that at + 3 is inside the span.
std::uint32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

PeMachine ReadPeMachine(std::span<const std::uint8_t> head) noexcept {
    // The size test must come first: e_lfanew ends at byte 64.
    if (head.size() < kLfanewOffset + 4 || head[0] != 'M' || head[1] != 'Z') return PeMachine::Unknown;
    const std::uint32_t lfanew = Read32(head, kLfanewOffset);
    // Signature (4 bytes) and Machine (2): compared without adding to lfanew,
    // which may be any 32-bit value.
    if (lfanew > head.size() || head.size() - lfanew < 6) return PeMachine::Unknown;
    if (head[lfanew] != 'P' || head[lfanew + 1] != 'E' || head[lfanew + 2] != 0 || head[lfanew + 3] != 0) {
        return PeMachine::Unknown;
    }
    // Bytes 64 86 after the signature read as 0x8664, giving Amd64.
    switch (Read16(head, lfanew + 4)) {
        case kMachineI386: return PeMachine::I386;
        case kMachineAmd64: return PeMachine::Amd64;
        default: return PeMachine::Other;
    }
}

}  // namespace kestrom::aviutl::plugins::abi
