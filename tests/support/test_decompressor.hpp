#pragma once

// What the video decompressors that tests and benchmarks install in their
// own process (ICInstall with a function) share: the answers to the driver's
// own messages, the install, and writing a coded frame of top-down rows in
// the row order the output asks for.

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <cstring>

namespace kestrom::aviutl::plugins::testing {

using DecompressorProc = LRESULT(CALLBACK*)(DWORD_PTR, HDRVR, UINT, LPARAM, LPARAM);

// The answer to every message a test decompressor's own switch leaves over:
// loading and closing succeed, opening succeeds for video only, and
// ICM_GETINFO names `handler` (or a search through every installed
// decompressor, as other tests in the process make, would stop there).
inline LRESULT AnswerDriverMessage(DWORD handler, DWORD_PTR id, UINT message, LPARAM lParam1, LPARAM lParam2) {
    switch (message) {
        case DRV_LOAD:
        case DRV_ENABLE:
        case DRV_DISABLE:
        case DRV_FREE:
        case DRV_CLOSE: return 1;
        case DRV_OPEN: {
            auto* open = reinterpret_cast<ICOPEN*>(lParam2);
            if (open != nullptr && open->fccType != ICTYPE_VIDEO) return 0;
            if (open != nullptr) open->dwError = ICERR_OK;
            return 1;
        }
        case ICM_GETINFO: {
            auto* info = reinterpret_cast<ICINFO*>(lParam1);
            if (info == nullptr || static_cast<DWORD>(lParam2) < sizeof(ICINFO)) return 0;
            *info = ICINFO{};
            info->dwSize = sizeof(ICINFO);
            info->fccType = ICTYPE_VIDEO;
            info->fccHandler = handler;
            return sizeof(ICINFO);
        }
        default: return id == 0 ? DefDriverProc(id, nullptr, message, lParam1, lParam2) : ICERR_UNSUPPORTED;
    }
}

// Installs `proc` as the video decompressor for `handler` in this process.
inline bool InstallDecompressor(DWORD handler, DecompressorProc proc) {
    return ICInstall(ICTYPE_VIDEO, handler, reinterpret_cast<LPARAM>(proc), nullptr, ICINSTALL_FUNCTION) != FALSE;
}

// A DIB row's bytes: `bits` per pixel, padded to four bytes.
inline LONG DibRowBytes(WORD bits, LONG width) { return (bits * width + 31) / 32 * 4; }

// Writes the coded frame, the picture's rows top-down in the output's pixel
// layout, in the output's row order.
inline void WriteTopDownRows(const ICDECOMPRESS& d) {
    const LONG height = d.lpbiOutput->biHeight < 0 ? -d.lpbiOutput->biHeight : d.lpbiOutput->biHeight;
    const LONG row = DibRowBytes(d.lpbiOutput->biBitCount, d.lpbiOutput->biWidth);
    const auto* src = static_cast<const std::uint8_t*>(d.lpInput);
    auto* dst = static_cast<std::uint8_t*>(d.lpOutput);
    if (d.lpbiOutput->biHeight < 0) {
        std::memcpy(dst, src, static_cast<std::size_t>(row) * height);
    } else {
        for (LONG r = 0; r < height; ++r) std::memcpy(dst + (height - 1 - r) * row, src + r * row, row);
    }
}

}  // namespace kestrom::aviutl::plugins::testing
