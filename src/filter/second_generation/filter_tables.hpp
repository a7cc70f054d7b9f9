#pragma once

// The filter tables a second-generation DLL offers, in index order: the one
// GetFilterPluginTable answers (.auf2). A package's registrations (.aux2,
// RegisterPlugin) join this list where the per-DLL record keeps them.

#include <vector>

#include "plugin_abi/second_generation_filter_abi.hpp"
#include "second_generation/plugin_dll.hpp"

namespace kestrom::aviutl::plugins::filter {

struct FilterTables {
    bool exported = false;  // the DLL has a way of offering filters at all
    std::vector<abi2::FILTER_PLUGIN_TABLE*> tables;
};

// Asked after the DLL's set-up; null tables are left out.
FilterTables FindFilterTables(second_generation::PluginDll& dll);

}  // namespace kestrom::aviutl::plugins::filter
