#pragma once

// The second generation's output records, under the names this folder uses.

#include "plugin_abi/second_generation_output_abi.hpp"

namespace kestrom::aviutl::plugins::output::second_generation {

using OutputTable = abi2::OUTPUT_PLUGIN_TABLE;
using OutputRecord = abi2::OUTPUT_INFO;
using ProjectFile = abi2::PROJECT_FILE;
using abi2::PluginBool;

// A bool the plug-in returned: only the low byte counts.
inline bool IsTrue(PluginBool value) noexcept { return value != 0; }

}  // namespace kestrom::aviutl::plugins::output::second_generation
