#pragma once

// What the checker was asked to do, from its command line.

#include <kestrom/aviutl/plugins.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace plugin_check {

struct CheckOptions {
    std::wstring pluginPath;
    std::vector<std::wstring> media;
    int callTimeoutMilliseconds = 10000;
    int cycles = 200;
    // A plug-in's load (its host's start included) may take longer than a
    // call: at least this long.
    int loadTimeoutMilliseconds = 30000;
    // Always a host process: a crash or hang is a finding, not the end of the run.
    kestrom::aviutl::plugins::PluginHostOptions host;
    // Where the checker writes its own files (a non-media file, output jobs).
    std::wstring workFolder;
};

// The library's hosting options for a checked plug-in: out of process, with
// the checker's limits as the library's own time limits too.
kestrom::aviutl::plugins::PluginHostOptions HostOptionsFor(const CheckOptions& options);
int LoadLimit(const CheckOptions& options);

}  // namespace plugin_check
