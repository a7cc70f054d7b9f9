#include "platform/ansi_text.hpp"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace kestrom::aviutl::plugins::platform {

std::wstring FromAnsi(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long");
    const int length = static_cast<int>(bytes.size());
    const int needed = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (needed <= 0) throw std::runtime_error("ANSI text conversion failed");
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, out.data(), needed);
    return out;
}

std::wstring FromAnsi(const char* text) { return text == nullptr ? std::wstring() : FromAnsi(std::string_view(text)); }

std::optional<std::string> ToAnsiExact(std::wstring_view text) {
    if (text.empty()) return std::string();
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const int length = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    const int needed = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr,
                                             &usedDefault);
    if (needed <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, out.data(), needed, nullptr, nullptr);
    return out;
}

}  // namespace kestrom::aviutl::plugins::platform
