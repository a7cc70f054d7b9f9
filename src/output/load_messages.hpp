#pragma once

// The texts that follow the plug-in's file name when an output plug-in
// cannot be loaded, the same for both generations (and worded as the input
// side's).

#include <cstdint>
#include <string>

namespace kestrom::aviutl::plugins::output {

inline constexpr const wchar_t* kNotAPlugin = L" は有効なAviUtl出力プラグインではありません。";
inline constexpr const wchar_t* kNoInterface = L" からインタフェースを取得できませんでした。";
inline constexpr const wchar_t* kInitFailed = L" の初期化に失敗しました。";
// A package (.aux2) that registered no writer.
inline constexpr const wchar_t* kNoWriterRegistered = L" は出力プラグインを登録していません。";
// A plug-in of the other bitness, which this process cannot load.
#if defined(_WIN64)
inline constexpr const wchar_t* kOtherBitness = L" は32ビットのプラグインです。64ビット版のライブラリでは読み込めません。";
#else
inline constexpr const wchar_t* kOtherBitness = L" は64ビットのプラグインです。32ビット版のライブラリでは読み込めません。";
#endif

// A first-generation job whose output path the ANSI code page cannot hold.
inline constexpr const wchar_t* kOutputPathNotAnsi =
    L"The output file path cannot be expressed in the system's ANSI code page.";

// A second-generation plug-in whose RequiredVersion is above the library's.
inline std::wstring HostTooOldText(std::uint32_t requiredVersion, std::uint32_t hostVersion) {
    return L" はバージョン " + std::to_wstring(requiredVersion) + L" 以上のホストを必要とします(このライブラリは " +
           std::to_wstring(hostVersion) + L")。";
}

}  // namespace kestrom::aviutl::plugins::output
