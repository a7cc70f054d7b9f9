#pragma once

// Which generation a plug-in DLL is, as the library decides it: by the
// machine its PE header names (i386: the first generation, 32-bit .aui/.auo
// with ANSI texts; AMD64: the second, 64-bit .aui2/.auo2 with UTF-16 texts),
// not by its file name. Read from the file for the description only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <cwctype>
#include <string>

namespace examples {

inline std::wstring PluginGeneration(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::array<unsigned char, 4096> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    const auto got = static_cast<std::size_t>(in.gcount());
    auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(head[at] | head[at + 1] << 8); };
    if (got < 64 || head[0] != 'M' || head[1] != 'Z') return L"unknown (not a DLL)";
    const std::size_t pe = u16(60) | u16(62) << 16;  // e_lfanew
    if (pe > got - 6 || head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0) {
        return L"unknown (not a DLL)";
    }
    switch (u16(pe + 4)) {  // the COFF header's Machine
        case 0x014C: return L"first (32-bit)";
        case 0x8664: return L"second (64-bit)";
        default: return L"unknown (another machine)";
    }
}

// Output plug-ins by their usual names; the library itself goes by the
// export a DLL has.
inline bool LooksLikeOutputPlugin(const std::wstring& path) {
    std::wstring ext = std::filesystem::path(path).extension().wstring();
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    return ext == L".auo" || ext == L".auo2";
}

}  // namespace examples
