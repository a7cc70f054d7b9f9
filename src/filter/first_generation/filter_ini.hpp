#pragma once

// The ini helpers' per-user file: one per filter, beside the output
// plug-ins' configuration files, named after the DLL's file name and the
// filter's name; keys live in a section named after the filter. Texts cross
// as the plug-in's ANSI bytes.

#include <string>

namespace kestrom::aviutl::plugins::filter::first_generation {

// Characters a file name cannot hold become '_'.
std::wstring FilterIniPath(const std::wstring& dllFileName, const std::wstring& filterName);

int IniLoadInt(const std::wstring& path, const std::wstring& section, const char* key, int fallback);
bool IniSaveInt(const std::wstring& path, const std::wstring& section, const char* key, int value);
// Copies at most `capacity` bytes with the terminating NUL.
bool IniLoadString(const std::wstring& path, const std::wstring& section, const char* key, char* buffer,
                   std::size_t capacity, const char* fallback);
bool IniSaveString(const std::wstring& path, const std::wstring& section, const char* key, const char* value);

}  // namespace kestrom::aviutl::plugins::filter::first_generation
