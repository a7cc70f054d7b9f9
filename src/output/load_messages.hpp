#pragma once

// The texts that follow the plug-in's file name when an output plug-in
// cannot be loaded, the same for both generations.

namespace kestrom::aviutl::plugins::output {

inline constexpr const wchar_t* kNotAPlugin = L" は有効なAviUtl出力プラグインではありません。";
inline constexpr const wchar_t* kNoInterface = L" からインタフェースを取得できませんでした。";
inline constexpr const wchar_t* kInitFailed = L" の初期化に失敗しました。";

}  // namespace kestrom::aviutl::plugins::output
