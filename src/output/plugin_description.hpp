#pragma once

// What construction copies out of the plug-in's table, whatever its
// generation; it never changes.

#include <string>

#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins::output {

struct PluginDescription {
    OutputFlags types{};
    std::wstring pluginName;
    std::wstring fileFilter;  // the filter texts joined with "|"
    std::wstring pluginInfo;
    bool hasConfig = false;
    // A second-generation plug-in with func_get_config_text.
    bool hasConfigText = false;
    // A second-generation plug-in that keeps its settings through
    // PROJECT_FILE (table flag 8).
    bool keepsProjectConfig = false;
};

}  // namespace kestrom::aviutl::plugins::output
