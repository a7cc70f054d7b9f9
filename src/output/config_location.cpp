/*
 * Builds configuration file paths by joining strings under one cached folder, without checking
 * that the folder or file exists.
 */
#include "output/config_location.hpp"

#include "platform/known_folder.hpp"

namespace kestrom::aviutl::plugins::output {

const std::wstring& ConfigDataDir() {
    static const std::wstring folder =
        platform::LocalAppDataFolder() + L"\\kestrom-diri\\kestrom.aviutl.plugins";
    return folder;
}

std::wstring ConfigFilePathFor(const std::wstring& pluginFileName) {
    // The suffix follows the whole name passed in: x.auo gives x.auo.auoconf.
    return ConfigDataDir() + L"\\" + pluginFileName + L".auoconf";
}

std::wstring SecondGenerationConfigFilePathFor(const std::wstring& pluginFileName) {
    return ConfigDataDir() + L"\\" + pluginFileName + L".auo2conf";
}

}  // namespace kestrom::aviutl::plugins::output
