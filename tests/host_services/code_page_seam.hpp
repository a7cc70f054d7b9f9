#pragma once

// Plays a process code page through the seam over the ANSI text calls, and
// records what WideCharToMultiByte was asked for. For UTF-8 it refuses what
// Windows refuses and Wine lets through: flags other than 0 and
// WC_ERR_INVALID_CHARS, and default-character pointers.

#include <windows.h>

#include <vector>

#include "platform/ansi_text_calls.hpp"

namespace kestrom::aviutl::plugins::testing {

struct WideToMultiCall {
    UINT codePage;
    DWORD flags;
    bool defaultCharGiven;
    bool usedDefaultGiven;
    int result;
    DWORD error;  // GetLastError after a result of 0
};

class PlayedCodePage {
public:
    explicit PlayedCodePage(UINT codePage) {
        _codePage = codePage;
        _calls.clear();
        _before = platform::ReplaceAnsiTextCalls({&ActiveCodePage, &WideToMulti, platform::SystemAnsiTextCalls().multiByteToWideChar});
    }
    PlayedCodePage(const PlayedCodePage&) = delete;
    PlayedCodePage& operator=(const PlayedCodePage&) = delete;
    ~PlayedCodePage() { platform::ReplaceAnsiTextCalls(_before); }

    const std::vector<WideToMultiCall>& Calls() const { return _calls; }

private:
    static UINT WINAPI ActiveCodePage() { return _codePage; }

    static int WINAPI WideToMulti(UINT codePage, DWORD flags, LPCWCH text, int length, LPSTR out, int size,
                                  LPCCH defaultChar, LPBOOL usedDefault) {
        WideToMultiCall call{codePage, flags, defaultChar != nullptr, usedDefault != nullptr, 0, 0};
        const bool utf8 = codePage == CP_UTF8;
        if (utf8 && ((flags != 0 && flags != WC_ERR_INVALID_CHARS) || defaultChar != nullptr || usedDefault != nullptr)) {
            ::SetLastError(flags != 0 && flags != WC_ERR_INVALID_CHARS ? ERROR_INVALID_FLAGS : ERROR_INVALID_PARAMETER);
        } else {
            call.result = ::WideCharToMultiByte(codePage, flags, text, length, out, size, defaultChar, usedDefault);
        }
        if (call.result == 0) call.error = ::GetLastError();
        _calls.push_back(call);
        ::SetLastError(call.error);
        return call.result;
    }

    static inline UINT _codePage = 0;
    static inline std::vector<WideToMultiCall> _calls;
    platform::AnsiTextCalls _before;
};

}  // namespace kestrom::aviutl::plugins::testing
