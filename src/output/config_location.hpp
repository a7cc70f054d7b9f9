#pragma once

// Where the output plug-ins' configuration files live.

#include <string>

namespace kestrom::aviutl::plugins::output {

// <local application data>\kestrom-diri\kestrom.aviutl.plugins, computed on
// first use (thread-safe) and kept. Raises std::runtime_error when the
// system has no local application-data folder; a later call tries again.
const std::wstring& ConfigDataDir();

// The configuration file of a plug-in file name: only the name counts, so
// plug-ins of the same name in different folders share one file.
std::wstring ConfigFilePathFor(const std::wstring& pluginFileName);
// The same for a second-generation plug-in: a file of its own suffix, as its
// text means nothing to a first-generation plug-in of the same file name,
// whose file holds raw bytes.
std::wstring SecondGenerationConfigFilePathFor(const std::wstring& pluginFileName);

}  // namespace kestrom::aviutl::plugins::output
