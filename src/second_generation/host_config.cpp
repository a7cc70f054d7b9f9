/*
 * Builds, on the first HostConfig call, the one configuration handle the process shares, with
 * callbacks that ignore the handle and key they are passed. Only the font is looked up, and not
 * until FontInfo is first called. Path and font are function statics, so pointers to them outlive
 * the calls that return them.
 */
#include "second_generation/host_config.hpp"

#include <windows.h>

#include <string>

#include "platform/folders.hpp"
#include "platform/known_folder.hpp"

namespace kestrom::aviutl::plugins::second_generation {

namespace {

// The per-user folder the output side keeps its configuration files in.
// Created when missing, so a plug-in writing there finds it.
std::wstring AppDataPath() noexcept {
    // An exception leaving a noexcept function would end the process, so failure gives an empty
    // path.
    try {
        std::wstring folder = platform::LocalAppDataFolder() + L"\\kestrom-diri\\kestrom.aviutl.plugins";
        if (!platform::FolderExists(folder)) platform::CreateFolderChain(folder);
        return folder;
    } catch (...) {
        return std::wstring();
    }
}

struct DialogFont {
    std::wstring name = L"MS Shell Dlg 2";
    abi2::FONT_INFO info{};
};

DialogFont MakeDialogFont() noexcept {
    DialogFont font;
    font.info.size = 9.0f;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        if (metrics.lfMessageFont.lfFaceName[0] != L'\0') font.name = metrics.lfMessageFont.lfFaceName;
        // The sign is dropped: -12 gives 12 * 72 / 96 = 9 points, and 0 keeps the default.
        const LONG height = metrics.lfMessageFont.lfHeight;
        // A character height in pixels at 96 dots per inch, as points.
        if (height != 0) font.info.size = static_cast<float>(height < 0 ? -height : height) * 72.0f / 96.0f;
    }
    return font;
}

// Hands back the caller's own pointer, valid only as long as that text.
const wchar_t* Translate(abi2::CONFIG_HANDLE*, const wchar_t* text) { return text; }
const wchar_t* LanguageText(abi2::CONFIG_HANDLE*, const wchar_t*, const wchar_t* text) { return text; }
abi2::FONT_INFO* FontInfo(abi2::CONFIG_HANDLE*, const char*) {
    static DialogFont font = MakeDialogFont();
    // Set on the static itself: a short string's characters move with their object, so a pointer
    // taken in MakeDialogFont could dangle.
    font.info.name = font.name.c_str();
    return &font.info;
}
int ColorCode(abi2::CONFIG_HANDLE*, const char*) { return 0; }
int LayoutSize(abi2::CONFIG_HANDLE*, const char*) { return 0; }
int ColorCodeIndex(abi2::CONFIG_HANDLE*, const char*, int) { return 0; }

}  // namespace

abi2::CONFIG_HANDLE* HostConfig() noexcept {
    // Declared before the handle, which keeps its c_str().
    static const std::wstring appDataPath = AppDataPath();
    static abi2::CONFIG_HANDLE handle{appDataPath.c_str(), &Translate, &LanguageText, &FontInfo,
                                      &ColorCode, &LayoutSize, &ColorCodeIndex};
    return &handle;
}

}  // namespace kestrom::aviutl::plugins::second_generation
