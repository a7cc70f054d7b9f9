#pragma once

// What construction copies out of the plug-in's table; it never changes.

#include <string>

#include "kestrom/aviutl/plugins/types.hpp"
#include "plugin_abi/output_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::output {

struct PluginDescription {
    OutputFlags types{};
    std::wstring pluginName;
    std::wstring fileFilter;  // the filter texts joined with "|"
    std::wstring pluginInfo;
    bool hasConfig = false;
};

// Texts are converted from the ANSI code page; a null text is empty.
PluginDescription DescribePlugin(const abi::OUTPUT_PLUGIN_TABLE& table);

}  // namespace kestrom::aviutl::plugins::output
