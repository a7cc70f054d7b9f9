#pragma once

// Which generation a plug-in DLL is, decided by the machine its PE header
// names (not by its file name): i386 is a first-generation plug-in (32-bit),
// AMD64 a second-generation one (64-bit). Read from the file's bytes before
// anything loads it.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrom::aviutl::plugins::abi {

enum class PeMachine {
    Unknown,  // not a PE image, or a header cut short or out of place
    I386,
    Amd64,
    Other,    // a PE image for another machine (ARM64, ...)
};

// The first bytes a reader needs to hand over: every header the library's
// own and real plug-ins' linkers write lies well inside them.
inline constexpr std::size_t kPeHeaderReadSize = 4096;

// Reads the DOS header's e_lfanew, the "PE\0\0" signature there and the COFF
// header's Machine, each only where `head` holds it.
PeMachine ReadPeMachine(std::span<const std::uint8_t> head) noexcept;

}  // namespace kestrom::aviutl::plugins::abi
