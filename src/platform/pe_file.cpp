/*
 * Reads the start of a file into a fixed, zeroed buffer and lets the header parser name the
 * machine; a failed open or read gives Unknown.
 */
#include "platform/pe_file.hpp"

#include <windows.h>

#include <array>
#include <cstdint>

#include "platform/file_handle.hpp"

namespace kestrom::aviutl::plugins::platform {

abi::PeMachine ReadFileMachine(const std::wstring& path) noexcept {
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return abi::PeMachine::Unknown;
    std::array<std::uint8_t, abi::kPeHeaderReadSize> head{};
    DWORD read = 0;
    if (!::ReadFile(file.get(), head.data(), static_cast<DWORD>(head.size()), &read, nullptr)) {
        return abi::PeMachine::Unknown;
    }
    // Only the bytes really read are passed on, so a short file is not mistaken for one padded
    // with zeros.
    return abi::ReadPeMachine(std::span<const std::uint8_t>(head.data(), read));
}

}  // namespace kestrom::aviutl::plugins::platform
