// The second-generation backend: loading through the process's record of
// loaded DLLs, the description, the dialog, and release.

#include "input/second_generation/second_generation_input.hpp"

#include "platform/com_apartment.hpp"
#include "plugin_abi/file_filter.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

std::wstring Text(const wchar_t* text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

}  // namespace

second_generation::DllTurns::Turn SecondGenerationInput::EnterPlugin(bool read) {
    platform::EnsureComOnThisThread();
    return _dll->Turns().Enter(read && (_tableFlag & abi2::kInputPluginConcurrent) != 0);
}

LoadResult SecondGenerationInput::Load(const std::wstring& path) {
    second_generation::AcquiredDll acquired = second_generation::PluginDll::Acquire(path);
    switch (acquired.outcome) {
        case second_generation::SetUpOutcome::Loaded: break;
        case second_generation::SetUpOutcome::NotLoaded: return {LoadFailure::NotAPlugin};
        case second_generation::SetUpOutcome::HostTooOld: return {LoadFailure::HostTooOld, acquired.requiredVersion, abi2::kHostVersion};
        case second_generation::SetUpOutcome::InitializeFailed: return {LoadFailure::InitializeFailed};
    }
    _dll = std::move(acquired.dll);

    // A reader's own export decides; a package gives its first registered
    // reader.
    auto getTable = _dll->Export<abi2::GetInputPluginTableFunc>(abi2::kGetInputPluginTableName);
    abi2::INPUT_PLUGIN_TABLE* table = nullptr;
    if (getTable != nullptr) {
        // The flag is not known yet: the first call is serialised anyway.
        const auto entered = EnterPlugin();
        table = getTable();
    } else if (_dll->IsPackage()) {
        table = second_generation::PackageRegistrations::At(_dll->Registrations().inputs, 0);
        if (table == nullptr) return {LoadFailure::NoneRegistered};
    } else {
        return {LoadFailure::NotAPlugin};
    }
    if (table == nullptr || table->func_open == nullptr || table->func_close == nullptr ||
        table->func_info_get == nullptr) {
        return {LoadFailure::NoInterface};
    }
    _table = table;
    _tableFlag = table->flag;
    // The concurrency and multi-track bits are the library's business.
    _description.types = static_cast<InputFlags>(table->flag & (abi2::kInputPluginVideo | abi2::kInputPluginAudio));
    // A package's reader without texts of its own goes by the package's.
    const second_generation::PackageRegistrations& package = _dll->Registrations();
    _description.name = Text(table->name);
    if (_description.name.empty()) _description.name = package.name;
    _description.info = Text(table->information);
    if (_description.info.empty()) _description.info = package.information;
    _description.fileFilter = abi::JoinUtf16FileFilter(table->filefilter);
    return {};
}

void SecondGenerationInput::Release() noexcept {
    try {
        if (_table != nullptr) CloseMediaFile();
    } catch (...) {
        // Release never fails; a close that raised leaves nothing to mend.
    }
    AbandonMedia();
    _table = nullptr;
    // The last use of the DLL uninitialises and frees it.
    _dll.reset();
}

bool SecondGenerationInput::HasConfig() const noexcept { return _table != nullptr && _table->func_config != nullptr; }

bool SecondGenerationInput::ShowConfig(void* ownerWindow) {
    if (!HasConfig()) return false;
    // The dialog's message loop may release this object: the call keeps the
    // DLL loaded and initialised until it returns, and touches nothing of
    // the object afterwards.
    const second_generation::PluginDllUse dll = _dll;
    const abi2::InputConfigFunc config = _table->func_config;
    platform::EnsureComOnThisThread();
    const auto entered = dll->Turns().Enter(false);
    return config(static_cast<HWND>(ownerWindow), dll->Module()) != 0;
}

std::unique_ptr<InputBackend> MakeInProcessBackend() { return std::make_unique<SecondGenerationInput>(); }

}  // namespace kestrom::aviutl::plugins::input
