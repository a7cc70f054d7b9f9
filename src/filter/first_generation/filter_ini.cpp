/*
 * Stores a filter's settings through the Windows private profile functions. Loads go through one
 * reader that tells a missing key from an empty value, and saves first make sure the folder
 * exists. Names and values are ANSI on the filter's side and wide towards the system. No state is
 * kept between calls: path and section come from the caller.
 */
#include "filter/first_generation/filter_ini.hpp"

#include <windows.h>

#include <cstring>
#include <vector>

#include "output/config_location.hpp"
#include "platform/ansi_text.hpp"
#include "platform/folders.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {
namespace {

// Control characters are replaced too: "a/b" becomes "a_b".
std::wstring SafeFileName(std::wstring name) {
    for (wchar_t& c : name) {
        if (c < 32 || std::wcschr(L"<>:\"/\\|?*", c) != nullptr) c = L'_';
    }
    return name;
}

bool EnsureFolder(const std::wstring& path) {
    const auto slash = path.find_last_of(L'\\');
    // A bare file name has no folder to create.
    if (slash == std::wstring::npos) return true;
    try {
        platform::CreateFolderChain(path.substr(0, slash));
        return true;
    } catch (...) {
        return false;
    }
}

std::wstring ReadValue(const std::wstring& path, const std::wstring& section, const char* key, bool& found) {
    std::vector<wchar_t> buffer(1024);
    const std::wstring wideKey = platform::FromAnsi(key);
    // A value that is missing reads as the marker, which no real value holds.
    static constexpr wchar_t kMissing[] = L"\x01missing\x01";
    for (;;) {
        const DWORD n = ::GetPrivateProfileStringW(section.c_str(), wideKey.c_str(), kMissing, buffer.data(),
                                                   static_cast<DWORD>(buffer.size()), path.c_str());
        // A cut value returns size - 1 characters, so 1023 in a buffer of 1024 means try again
        // with 4096. Growth stops at 65536, where the text is taken as it is.
        if (n + 1 < buffer.size() || buffer.size() >= 65536) {
            std::wstring value(buffer.data(), n);
            found = value != kMissing;
            return found ? value : std::wstring();
        }
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

std::wstring FilterIniPath(const std::wstring& dllFileName, const std::wstring& filterName) {
    return output::ConfigDataDir() + L"\\" + SafeFileName(dllFileName + L"." + filterName) + L".aufini";
}

int IniLoadInt(const std::wstring& path, const std::wstring& section, const char* key, int fallback) {
    if (key == nullptr) return fallback;
    bool found = false;
    const std::wstring value = ReadValue(path, section, key, found);
    if (!found || value.empty()) return fallback;
    wchar_t* end = nullptr;
    const long parsed = std::wcstol(value.c_str(), &end, 10);
    // Leading digits are enough: "12px" gives 12, while "px" gives the fallback.
    return end != value.c_str() ? static_cast<int>(parsed) : fallback;
}

bool IniSaveInt(const std::wstring& path, const std::wstring& section, const char* key, int value) {
    // The system call creates the file but not its folder.
    if (key == nullptr || !EnsureFolder(path)) return false;
    return ::WritePrivateProfileStringW(section.c_str(), platform::FromAnsi(key).c_str(),
                                        std::to_wstring(value).c_str(), path.c_str()) != 0;
}

bool IniLoadString(const std::wstring& path, const std::wstring& section, const char* key, char* buffer,
                   std::size_t capacity, const char* fallback) {
    if (buffer == nullptr || capacity == 0) return false;
    std::string bytes;
    bool found = false;
    if (key != nullptr) {
        const std::wstring value = ReadValue(path, section, key, found);
        if (found) {
            const auto ansi = platform::ToAnsiExact(value);
            // A value the ANSI code page cannot hold exactly counts as missing.
            found = ansi.has_value();
            if (found) bytes = *ansi;
        }
    }
    if (!found) bytes = fallback != nullptr ? fallback : "";
    // Leaves room for the NUL: with a capacity of 260, a text of 300 bytes is cut to 259.
    const std::size_t n = bytes.size() < capacity ? bytes.size() : capacity - 1;
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = '\0';
    return true;
}

bool IniSaveString(const std::wstring& path, const std::wstring& section, const char* key, const char* value) {
    if (key == nullptr || !EnsureFolder(path)) return false;
    // A null value deletes the key. The converted temporaries live until the call has returned.
    return ::WritePrivateProfileStringW(section.c_str(), platform::FromAnsi(key).c_str(),
                                        value != nullptr ? platform::FromAnsi(value).c_str() : nullptr,
                                        path.c_str()) != 0;
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
