/*
 * Checks the texts of a plug-in's table and returns a verdict that quotes the text or says what is
 * wrong with it. CheckFileFilter runs CheckText on the joined list first, then splits it and
 * checks its structure, so its later messages quote text already known to be valid. Digest stands
 * apart and hashes raw bytes.
 */
#include "text_checks.hpp"

#include <kestrom/aviutl/plugins.hpp>

#include <filesystem>
#include <vector>

namespace plugin_check {

std::uint64_t Digest(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        // The unsigned product wraps modulo 2^64, as the hash expects. Empty input returns the
        // starting value.
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string Utf8(const std::wstring& text) { return kestrom::aviutl::plugins::ToUtf8(text); }

std::string FileNameOf(const std::wstring& path) { return Utf8(std::filesystem::path(path).filename().wstring()); }

Verdict CheckText(const std::wstring& text, const char* what, bool required) {
    if (text.empty()) {
        if (!required) return Passed(std::string("none (the table leaves the ") + what + " out)");
        return Failed(std::string("the table's ") + what + " is missing (a null or empty text)");
    }
    // The library turns bytes that are no text of the code page (and lone
    // UTF-16 surrogates) into U+FFFD.
    if (text.find(L'\uFFFD') != std::wstring::npos) {
        return Failed(std::string("the ") + what + " is not valid text in its code page: \"" + Utf8(text) + "\"");
    }
    for (const wchar_t c : text) {
        // Tab, carriage return and line feed are let through, since a text may span several lines.
        if (c < 0x20 && c != L'\t' && c != L'\r' && c != L'\n') {
            return Failed(std::string("the ") + what + " holds control character " + std::to_string(c));
        }
    }
    return Passed("\"" + Utf8(text) + "\"");
}

Verdict CheckFileFilter(const std::wstring& joined, bool required) {
    if (joined.empty()) {
        if (!required) return Passed("none");
        return Failed("the file filter is missing (a null or empty list)");
    }
    // Emptiness was settled above, so passing true here changes nothing; only a failing verdict is
    // returned early.
    if (const Verdict text = CheckText(joined, "file filter", true); text.outcome != Outcome::Pass) return text;
    std::vector<std::wstring> parts;
    std::size_t begin = 0;
    // Empty parts are kept, so a trailing bar shows up as an odd count: "Video|*.avi|" splits into
    // three texts and fails below.
    for (;;) {
        const std::size_t bar = joined.find(L'|', begin);
        parts.push_back(joined.substr(begin, bar == std::wstring::npos ? std::wstring::npos : bar - begin));
        if (bar == std::wstring::npos) break;
        begin = bar + 1;
    }
    if (parts.size() % 2 != 0) {
        return Failed("the file filter is not label and pattern pairs (" + std::to_string(parts.size()) +
                      " texts): \"" + Utf8(joined) + "\"");
    }
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        if (parts[i].empty()) return Failed("a file filter label is empty: \"" + Utf8(joined) + "\"");
        const std::wstring& pattern = parts[i + 1];
        // "*.avi" passes, while "avi" or an empty pattern fails.
        if (pattern.find(L'*') == std::wstring::npos && pattern.find(L'.') == std::wstring::npos) {
            return Failed("file filter pattern \"" + Utf8(pattern) + "\" names no files (no * or .)");
        }
    }
    return Passed("\"" + Utf8(joined) + "\"");
}

}  // namespace plugin_check
