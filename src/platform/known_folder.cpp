/*
 * Asks the shell for the local application-data folder and returns it as a string of its own, with
 * the shell's buffer freed on every path out.
 */
#include "platform/known_folder.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>
#include <stdexcept>

namespace kestrom::aviutl::plugins::platform {
namespace {

struct CoTaskMemDeleter {
    void operator()(wchar_t* text) const noexcept { ::CoTaskMemFree(text); }
};

}  // namespace

std::wstring LocalAppDataFolder() {
    PWSTR raw = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    // The shell allocates the text even on some failures; free it in every case.
    std::unique_ptr<wchar_t, CoTaskMemDeleter> text(raw);
    if (FAILED(result) || text == nullptr) throw std::runtime_error("the local application-data folder is unknown");
    // Trimming stops at three characters, so that a drive root such as `C:\` keeps its backslash;
    // without it the text would mean the drive's current directory.
    std::wstring folder(text.get());
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

}  // namespace kestrom::aviutl::plugins::platform
