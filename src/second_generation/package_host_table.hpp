#pragma once

// The host table a package's RegisterPlugin gets. Readers, writers and
// filters it registers go into the package's record; everything else
// (menus, window clients, script modules, handlers, event listeners, fonts)
// is accepted and ignored: the library has no editor for them to extend.

#include "plugin_abi/second_generation_package_abi.hpp"
#include "second_generation/package_registrations.hpp"

namespace kestrom::aviutl::plugins::second_generation {

// Fills `table` with the library's host entries and calls `registerPlugin`
// with it, recording into `registrations`. The table is the caller's and
// outlives the call (the DLL's record keeps it): a package that keeps the
// pointer against the rule and calls it later reaches callable entries,
// which record nothing then, nor from other threads. Callers serialise
// these calls (the DLL registry's lock).
void RunRegisterPlugin(abi2::RegisterPluginFunc registerPlugin, abi2::HOST_APP_TABLE& table,
                       PackageRegistrations& registrations);

}  // namespace kestrom::aviutl::plugins::second_generation
