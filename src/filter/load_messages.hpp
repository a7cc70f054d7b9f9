#pragma once

// The texts that follow the filter's path when it cannot be loaded, worded as
// the input and output sides' (the second generation's style: the path, then
// what failed).

#include <cstdint>
#include <string>

namespace kestrom::aviutl::plugins::filter {

inline constexpr const wchar_t* kNotAPlugin = L" は有効なAviUtlフィルタプラグインではありません。";
inline constexpr const wchar_t* kNoInterface = L" からインタフェースを取得できませんでした。";
inline constexpr const wchar_t* kInitFailed = L" の初期化に失敗しました。";
// A package (.aux2) that registered no filter.
inline constexpr const wchar_t* kNoFilterRegistered = L" はフィルタプラグインを登録していません。";
inline constexpr const wchar_t* kUnsupported = L" はこのライブラリでは使えない種類のフィルタです。";
#if defined(_WIN64)
inline constexpr const wchar_t* kOtherBitness = L" は32ビットのプラグインです。64ビット版のライブラリでは読み込めません。";
#else
inline constexpr const wchar_t* kOtherBitness = L" は64ビットのプラグインです。32ビット版のライブラリでは読み込めません。";
#endif
// First-generation filters through a host process are not offered yet.
inline constexpr const wchar_t* kNoHostedFilters = L" は第1世代のフィルタです。ホストプロセスではまだ実行できません。";
inline constexpr const wchar_t* kVideoFailed = L" の映像処理に失敗しました。";
inline constexpr const wchar_t* kAudioFailed = L" の音声処理に失敗しました。";

inline std::wstring HostTooOldText(std::uint32_t requiredVersion, std::uint32_t hostVersion) {
    return L" はバージョン " + std::to_wstring(requiredVersion) + L" 以上のホストを必要とします(このライブラリは " +
           std::to_wstring(hostVersion) + L")。";
}

inline std::wstring NoSuchIndexText(const std::wstring& path, std::int32_t filterCount) {
    return L"index が範囲外です(" + path + L" のフィルタは " + std::to_wstring(filterCount) + L" 個です)。";
}

}  // namespace kestrom::aviutl::plugins::filter
