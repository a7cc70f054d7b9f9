#pragma once

// The Win32 calls behind the ANSI text conversions, replaceable so that a
// test can see the arguments they are given and play a code page the machine
// does not run (Wine lets every code page take flags and default-character
// pointers that Windows refuses for some, UTF-8 among them).

#include <windows.h>

namespace kestrom::aviutl::plugins::platform {

struct AnsiTextCalls {
    decltype(&::GetACP) activeCodePage;
    decltype(&::WideCharToMultiByte) wideCharToMultiByte;
    decltype(&::MultiByteToWideChar) multiByteToWideChar;
};

// The real calls.
AnsiTextCalls SystemAnsiTextCalls() noexcept;

// Replaces the calls every conversion makes and returns the ones before. Not
// synchronised: a test replaces them while no other thread converts text.
AnsiTextCalls ReplaceAnsiTextCalls(const AnsiTextCalls& calls) noexcept;

// Code pages for which WideCharToMultiByte takes no flags but (for UTF-8 and
// GB18030) WC_ERR_INVALID_CHARS, and null default-character pointers; it
// fails with any other. MultiByteToWideChar takes flags 0 for them, or
// MB_ERR_INVALID_CHARS for UTF-8 and GB18030.
bool CodePageTakesNoConversionFlags(UINT codePage) noexcept;

}  // namespace kestrom::aviutl::plugins::platform
