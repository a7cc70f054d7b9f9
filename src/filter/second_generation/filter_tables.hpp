#pragma once

// The filter tables a second-generation DLL offers, in index order: the one
// GetFilterPluginTable answers (.auf2), then the ones a package (.aux2)
// registered from RegisterPlugin, in the order it registered them (the
// per-DLL record keeps them).

#include <vector>

#include "plugin_abi/second_generation_filter_abi.hpp"
#include "second_generation/plugin_dll.hpp"

namespace kestrom::aviutl::plugins::filter {

struct FilterTables {
    bool exported = false;  // the DLL has a way of offering filters at all
    bool package = false;   // it is a package, which may well register none
    std::vector<abi2::FILTER_PLUGIN_TABLE*> tables;
};

// Asked after the DLL's set-up; null tables are left out.
FilterTables FindFilterTables(second_generation::PluginDll& dll);

}  // namespace kestrom::aviutl::plugins::filter
