#pragma once

#include <string>
#include <string_view>

#include "kestrom/aviutl/plugins/plugin_log.hpp"

namespace kestrom::aviutl::plugins {

// Hands one plug-in message to the process's sink (or the debugger output).
// Never raises.
void DeliverPluginLog(const std::wstring& pluginPath, PluginLogLevel level, std::wstring_view message) noexcept;

}  // namespace kestrom::aviutl::plugins
