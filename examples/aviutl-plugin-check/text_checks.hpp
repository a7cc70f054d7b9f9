#pragma once

// Checks of the texts a plug-in's table names, shared by input and output
// plug-ins: present, valid in their code page (or UTF-16), and a file filter
// of label and pattern pairs.

#include <cstdint>
#include <span>
#include <string>

#include "guarded_check.hpp"

namespace plugin_check {

// A 64-bit FNV-1a digest, to compare frames and audio without keeping them.
std::uint64_t Digest(std::span<const std::uint8_t> bytes);

Verdict CheckText(const std::wstring& text, const char* what, bool required);
// The library's form: the plug-in's texts joined with "|".
Verdict CheckFileFilter(const std::wstring& joined, bool required);

std::string Utf8(const std::wstring& text);
std::string FileNameOf(const std::wstring& path);

}  // namespace plugin_check
