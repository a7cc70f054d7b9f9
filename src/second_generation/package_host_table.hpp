#pragma once

// The host table a package's RegisterPlugin gets. Readers, writers and
// filters it registers go into the package's record; everything else
// (menus, window clients, script modules, handlers, event listeners, fonts)
// is accepted and ignored: the library has no editor for them to extend.

#include "plugin_abi/second_generation_package_abi.hpp"
#include "second_generation/package_registrations.hpp"

namespace kestrom::aviutl::plugins::second_generation {

// Calls `registerPlugin` with the library's host table, recording into
// `registrations`. Calls into the table from other threads, or after
// RegisterPlugin has returned (the table is valid only during the call),
// record nothing. Callers serialise these calls (the DLL registry's lock).
void RunRegisterPlugin(abi2::RegisterPluginFunc registerPlugin, PackageRegistrations& registrations);

}  // namespace kestrom::aviutl::plugins::second_generation
