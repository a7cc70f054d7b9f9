#include "output/output_module.hpp"

#include "kestrom/aviutl/plugins/types.hpp"
#include "platform/gdiplus_startup.hpp"
#include "platform/path_text.hpp"

namespace kestrom::aviutl::plugins::output {
namespace {

const wchar_t* const kNotAPlugin = L" は有効なAviUtl出力プラグインではありません。";
const wchar_t* const kNoInterface = L" からインタフェースを取得できませんでした。";
const wchar_t* const kInitFailed = L" の初期化に失敗しました。";

}  // namespace

OutputModule::OutputModule(std::wstring filePath)
    : _filePath(std::move(filePath)), _fileName(platform::FileNamePart(_filePath)) {}

void OutputModule::Begin() {
    if (++_piRefCount >= 2) return;
    // As the editor does, GDI+ runs before any plug-in loads.
    platform::StartGdiplusForPlugins();
    _hPlugin = platform::ModuleHandle::Load(_filePath);
    if (!_hPlugin) throw ApplicationException(_fileName + kNotAPlugin);
    const auto getTable = _hPlugin.Export<abi::GetOutputPluginTableFunc>(abi::kGetOutputPluginTableName);
    if (getTable == nullptr) throw ApplicationException(_fileName + kNotAPlugin);
    _pi = getTable();
    // Only outputFunc is required; every other entry may be missing.
    if (_pi == nullptr || _pi->outputFunc == nullptr) throw ApplicationException(_fileName + kNoInterface);
    if (_pi->initFunc != nullptr && _pi->initFunc() == 0) throw ApplicationException(_fileName + kInitFailed);
}

void OutputModule::End() noexcept {
    if (--_piRefCount >= 1) return;
    _piRefCount = 0;
    // exitFunc follows every table obtained at this load, whether initFunc
    // ran, failed or was skipped because the table was refused.
    if (_pi != nullptr) {
        if (_pi->exitFunc != nullptr) _pi->exitFunc();
        _pi = nullptr;
    }
    _hPlugin.reset();
}

void OutputModule::ReleaseAll() noexcept {
    while (_piRefCount > 0) End();
}

}  // namespace kestrom::aviutl::plugins::output
