#pragma once

// A file that is a PE image for `machine` as far as its headers go (0x14C
// i386, 0x8664 AMD64) and nothing more: the library decides a plug-in's
// generation from these bytes before it lets the loader see the file.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrom::aviutl::plugins::testing {

inline std::vector<std::uint8_t> PeHeaderOnly(std::uint16_t machine) {
    std::vector<std::uint8_t> image(512, 0);
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = 0x80;  // e_lfanew
    image[0x80] = 'P';
    image[0x81] = 'E';
    image[0x84] = static_cast<std::uint8_t>(machine & 0xFF);
    image[0x85] = static_cast<std::uint8_t>(machine >> 8);
    return image;
}

inline void WritePeHeaderOnly(const std::wstring& path, std::uint16_t machine) {
    const std::vector<std::uint8_t> image = PeHeaderOnly(machine);
    std::ofstream(std::filesystem::path(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

}  // namespace kestrom::aviutl::plugins::testing
