#pragma once

#include <string>

namespace kestrom::aviutl::plugins::abi {

// Joins a plug-in's file filter list (NUL-terminated texts ended by an empty
// text) into one byte string with "|" between the texts, never at the end.
// A null list gives an empty string.
std::string JoinFileFilter(const char* list);
// The same for a second-generation plug-in's UTF-16 list.
std::wstring JoinUtf16FileFilter(const wchar_t* list);

}  // namespace kestrom::aviutl::plugins::abi
