#pragma once

// ffmpeg's view of the sample files: found in <build>/testdata/avi beside
// the bin folder of the test executables.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/beside_exe.hpp"

namespace avi_reference {

using Bytes = std::vector<std::uint8_t>;

inline std::wstring DataPath(const std::string& name) {
    return kestrom::aviutl::plugins::testing::BesideExe(L"..\\testdata\\avi\\") +
           std::wstring(name.begin(), name.end());
}

// The ANSI form, as input plug-ins take paths (the names are ASCII; the
// build folder's path is too).
inline std::string AnsiDataPath(const std::string& name) {
    const std::wstring wide = DataPath(name);
    return std::string(wide.begin(), wide.end());
}

inline Bytes ReadFile(const std::string& name) {
    std::ifstream in(std::filesystem::path(DataPath(name)), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::int16_t> ReadS16(const std::string& name) {
    const Bytes bytes = ReadFile(name);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return samples;
}

struct StoredPacket {
    std::uint32_t size;
    std::uint32_t adler32;
    bool keyFrame;
};

// Lines of ffmpeg's framecrc: "stream, dts, pts, duration, size, 0xadler",
// then ", F=0x0" for a packet without the key flag.
inline std::vector<StoredPacket> ReadFrameCrc(const std::string& name) {
    std::vector<StoredPacket> packets;
    std::ifstream in(std::filesystem::path(DataPath(name)));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string field;
        std::vector<std::string> parts;
        while (std::getline(fields, field, ',')) parts.push_back(field);
        if (parts.size() < 6) continue;
        packets.push_back({static_cast<std::uint32_t>(std::stoul(parts[4])),
                           static_cast<std::uint32_t>(std::stoul(parts[5], nullptr, 16)),
                           parts.size() < 7 || parts[6].find("F=0x0") == std::string::npos});
    }
    return packets;
}

// Adler-32 started from 0, as ffmpeg's framecrc computes it.
inline std::uint32_t Adler32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t a = 0, b = 0;
    for (std::size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

}  // namespace avi_reference
