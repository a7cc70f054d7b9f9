/*
 * Builds a PluginDescription by reading the plug-in's table without calling into it; whether a
 * settings dialog exists is judged by configFunc being present.
 */
#include "output/first_generation/backend.hpp"
#include "platform/ansi_text.hpp"
#include "plugin_abi/file_filter.hpp"

namespace kestrom::aviutl::plugins::output::first_generation {

PluginDescription DescribePlugin(const abi::OUTPUT_PLUGIN_TABLE& table) {
    PluginDescription description;
    description.types = static_cast<OutputFlags>(table.typeFlags);
    description.pluginName = platform::FromAnsi(table.pluginName);
    description.pluginInfo = platform::FromAnsi(table.pluginInfo);
    // The filter is joined into one text while still ANSI, and converted afterwards.
    description.fileFilter = platform::FromAnsi(abi::JoinFileFilter(table.fileFilter));
    description.hasConfig = table.configFunc != nullptr;
    return description;
}

}  // namespace kestrom::aviutl::plugins::output::first_generation
