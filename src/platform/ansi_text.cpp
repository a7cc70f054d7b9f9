#include "platform/ansi_text.hpp"

#include <windows.h>

#include <climits>
#include <stdexcept>

#include "platform/ansi_text_calls.hpp"

namespace kestrom::aviutl::plugins::platform {
namespace {

AnsiTextCalls calls = SystemAnsiTextCalls();

bool IsUtf8OrGb18030(UINT codePage) noexcept { return codePage == CP_UTF8 || codePage == 54936; }

// The text `bytes` read back in `codePage`; empty optional when they do not
// read as text of that code page.
std::optional<std::wstring> ReadBack(UINT codePage, const std::string& bytes) {
    const DWORD flags = CodePageTakesNoConversionFlags(codePage) && !IsUtf8OrGb18030(codePage) ? 0 : MB_ERR_INVALID_CHARS;
    const int length = static_cast<int>(bytes.size());
    const int needed = calls.multiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(needed), L'\0');
    if (calls.multiByteToWideChar(codePage, flags, bytes.data(), length, text.data(), needed) != needed) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

AnsiTextCalls SystemAnsiTextCalls() noexcept { return {&::GetACP, &::WideCharToMultiByte, &::MultiByteToWideChar}; }

AnsiTextCalls ReplaceAnsiTextCalls(const AnsiTextCalls& replacement) noexcept {
    const AnsiTextCalls before = calls;
    calls = replacement;
    return before;
}

bool CodePageTakesNoConversionFlags(UINT codePage) noexcept {
    switch (codePage) {
        case 42:                                                      // Symbol
        case 50220: case 50221: case 50222: case 50225: case 50227:  // ISO-2022
        case 50229:
        case 52936:                                                   // HZ-GB2312
        case 54936:                                                   // GB18030
        case 65000: case 65001:                                       // UTF-7, UTF-8
            return true;
        default: return codePage >= 57002 && codePage <= 57011;      // ISCII
    }
}

std::wstring FromAnsi(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long");
    const UINT codePage = calls.activeCodePage();
    const int length = static_cast<int>(bytes.size());
    const int needed = calls.multiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (needed <= 0) throw std::runtime_error("ANSI text conversion failed");
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    calls.multiByteToWideChar(codePage, 0, bytes.data(), length, out.data(), needed);
    return out;
}

std::wstring FromAnsi(const char* text) { return text == nullptr ? std::wstring() : FromAnsi(std::string_view(text)); }

std::optional<std::string> ToAnsiExact(std::wstring_view text) {
    if (text.empty()) return std::string();
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const UINT codePage = calls.activeCodePage();
    const int length = static_cast<int>(text.size());
    // Most code pages are asked not to substitute look-alikes and to report
    // a default character; the others refuse those requests, so for them the
    // read-back below is the whole test.
    const bool plain = CodePageTakesNoConversionFlags(codePage);
    const DWORD flags = !plain ? WC_NO_BEST_FIT_CHARS : IsUtf8OrGb18030(codePage) ? WC_ERR_INVALID_CHARS : 0;
    BOOL usedDefault = FALSE;
    const int needed = calls.wideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr,
                                                 plain ? nullptr : &usedDefault);
    if (needed <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(needed), '\0');
    if (calls.wideCharToMultiByte(codePage, flags, text.data(), length, out.data(), needed, nullptr, nullptr) !=
        needed) {
        return std::nullopt;
    }
    // Exact only if the bytes read back as the very text: no '?', no
    // look-alike and no replacement character took a character's place.
    const std::optional<std::wstring> back = ReadBack(codePage, out);
    if (!back || *back != text) return std::nullopt;
    return out;
}

}  // namespace kestrom::aviutl::plugins::platform
