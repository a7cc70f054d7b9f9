#pragma once

// The filter tables a .auf DLL exports: the list export (several filters,
// null-terminated) where it has one, else the single table; each under its
// plain name or the decorated one a build without a .def file exports. The
// tables are read only after the call, since some DLLs fill them inside it.

#include <vector>

#include "platform/module_handle.hpp"
#include "plugin_abi/filter_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

struct FilterTables {
    bool hasExport = false;              // one of the table exports was found
    std::vector<abi::FILTER*> tables;    // non-null tables in order
};

// At most this many tables are taken from a list (an unterminated list would
// otherwise be read on into whatever follows it).
inline constexpr std::size_t kMaxListedFilters = 256;

FilterTables ReadFilterTables(const platform::ModuleHandle& module);

}  // namespace kestrom::aviutl::plugins::filter::first_generation
