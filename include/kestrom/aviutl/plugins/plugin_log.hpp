#pragma once

// Second-generation plug-ins (.aui2, .auo2) write log messages through the
// host. They go to one sink per process, which the caller may set; without
// one they go to the debugger output (OutputDebugString).

#include <cstdint>
#include <functional>
#include <string>

#include "kestrom/aviutl/plugins/export.hpp"

namespace kestrom::aviutl::plugins {

enum class PluginLogLevel : std::int32_t { Log = 0, Info = 1, Warn = 2, Error = 3, Verbose = 4 };

// pluginPath is the plug-in's path as the first object that loaded it was
// given. Called on whatever thread the plug-in writes from, possibly several
// at once; whatever it raises is dropped.
using PluginLogSink =
    std::function<void(const std::wstring& pluginPath, PluginLogLevel level, const std::wstring& message)>;

// Replaces the process's sink; an empty one restores the default.
KESTROM_AVIUTL_PLUGINS_API void SetPluginLogSink(PluginLogSink sink);

}  // namespace kestrom::aviutl::plugins
