#include "platform/folders.hpp"

#include <windows.h>

#include <system_error>

namespace kestrom::aviutl::plugins::platform {

bool FolderExists(const std::wstring& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CreateFolderChain(const std::wstring& path) {
    std::wstring folder = path;
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    if (folder.empty() || FolderExists(folder)) return;
    const auto cut = folder.find_last_of(L"\\/");
    // Stop at the root ("C:", "\\server\share" and the like exist or fail below).
    if (cut != std::wstring::npos && cut > 0 && folder[cut - 1] != L':') CreateFolderChain(folder.substr(0, cut));
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        // Another process may have created it meanwhile.
        if (error != ERROR_ALREADY_EXISTS || !FolderExists(folder)) {
            throw std::system_error(static_cast<int>(error), std::system_category(), "create folder");
        }
    }
}

}  // namespace kestrom::aviutl::plugins::platform
