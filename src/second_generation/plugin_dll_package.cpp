// The last step of a package's set-up: RegisterPlugin with the library's
// host table, then the package's own name and information.

#include <cwchar>

#include "plugin_abi/second_generation_package_abi.hpp"
#include "second_generation/package_host_table.hpp"
#include "second_generation/plugin_dll.hpp"

namespace kestrom::aviutl::plugins::second_generation {

namespace {

constexpr std::size_t kTextLimit = 4096;

std::wstring TextOrEmpty(const wchar_t* text) {
    return text != nullptr ? std::wstring(text, ::wcsnlen(text, kTextLimit)) : std::wstring();
}

}  // namespace

void PluginDll::RegisterPackage() {
    const auto registerPlugin = Export<abi2::RegisterPluginFunc>(abi2::kRegisterPluginName);
    if (registerPlugin == nullptr) return;
    _isPackage = true;
    RunRegisterPlugin(registerPlugin, _hostTable, _registrations);
    // It supersedes set_plugin_information: its texts win where it has them.
    const auto getCommon = Export<abi2::GetCommonPluginTableFunc>(abi2::kGetCommonPluginTableName);
    const abi2::COMMON_PLUGIN_TABLE* common = getCommon != nullptr ? getCommon() : nullptr;
    if (common == nullptr) return;
    _registrations.name = TextOrEmpty(common->name);
    if (common->information != nullptr) _registrations.information = TextOrEmpty(common->information);
}

}  // namespace kestrom::aviutl::plugins::second_generation
