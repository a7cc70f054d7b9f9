#pragma once

// What a package's (.aux2) RegisterPlugin registered, in the order it did:
// the tables of each kind the library hosts, and the package's own name
// and information. Written once, while the DLL is set up; read-only after.
// The tables are the plug-in's, valid while the DLL is loaded.

#include <cstddef>
#include <string>
#include <vector>

#include "plugin_abi/second_generation_package_abi.hpp"

namespace kestrom::aviutl::plugins::second_generation {

struct PackageRegistrations {
    std::vector<abi2::INPUT_PLUGIN_TABLE*> inputs;
    std::vector<abi2::OUTPUT_PLUGIN_TABLE*> outputs;
    std::vector<abi2::FILTER_PLUGIN_TABLE*> filters;
    // From GetCommonPluginTable; the information falls back to what
    // set_plugin_information gave. Empty when neither said anything.
    std::wstring name;
    std::wstring information;

    // Registration `index` of a kind, null when there are fewer.
    template <typename Table>
    static Table* At(const std::vector<Table*>& tables, std::size_t index) noexcept {
        return index < tables.size() ? tables[index] : nullptr;
    }
};

}  // namespace kestrom::aviutl::plugins::second_generation
