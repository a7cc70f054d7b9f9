/*
 * Takes paths apart and converts them between forms. The two system queries ask for a size first
 * and then fill a buffer; on failure FullPath falls back to its input, whereas ShortPath returns
 * nothing, which sends AnsiPathFor on to its next choice.
 */
#include "platform/path_text.hpp"

#include <windows.h>

#include <vector>

#include "platform/ansi_text.hpp"

namespace kestrom::aviutl::plugins::platform {

std::wstring FileNamePart(std::wstring_view path) {
    const auto cut = path.find_last_of(L"\\/:");
    return std::wstring(cut == std::wstring_view::npos ? path : path.substr(cut + 1));
}

std::wstring FullPath(const std::wstring& path) {
    DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::vector<wchar_t> buffer(needed + 1);
    DWORD written = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // The path can grow between the two calls, for instance when the current directory changes; a
    // result that does not fit is then a required size, not a length.
    if (written == 0 || written >= buffer.size()) return path;
    return std::wstring(buffer.data(), written);
}

namespace {

std::optional<std::wstring> ShortPath(const std::wstring& path) {
    DWORD needed = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::vector<wchar_t> buffer(needed + 1);
    DWORD written = ::GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (written == 0 || written >= buffer.size()) return std::nullopt;
    return std::wstring(buffer.data(), written);
}

}  // namespace

std::optional<std::string> AnsiPathFor(const std::wstring& path, bool fileMayNotExist) {
    if (auto direct = ToAnsiExact(path)) return direct;
    if (auto shortPath = ShortPath(path)) {
        if (auto ansi = ToAnsiExact(*shortPath)) return ansi;
    }
    // A file that does not exist has no short name, so only its folder can be shortened and the
    // name itself must fit the code page.
    if (!fileMayNotExist) return std::nullopt;
    const auto cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return std::nullopt;
    // The separator stays on the folder, so that `C:\x.avi` asks about the root `C:\` and not
    // about `C:`.
    auto folder = ShortPath(path.substr(0, cut + 1));
    auto name = ToAnsiExact(path.substr(cut + 1));
    if (!folder || !name) return std::nullopt;
    auto ansiFolder = ToAnsiExact(*folder);
    if (!ansiFolder) return std::nullopt;
    if (!ansiFolder->empty() && ansiFolder->back() != '\\' && ansiFolder->back() != '/') ansiFolder->push_back('\\');
    return *ansiFolder + *name;
}

}  // namespace kestrom::aviutl::plugins::platform
