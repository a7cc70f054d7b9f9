/*
 * Gathers a DLL's filter tables into one list, the exported table ahead of the registered ones. A
 * filter's index is its place in that list, so swapping the two steps would renumber filters.
 */
#include "filter/second_generation/filter_tables.hpp"

#include "platform/com_apartment.hpp"

namespace kestrom::aviutl::plugins::filter {

FilterTables FindFilterTables(second_generation::PluginDll& dll) {
    FilterTables found;
    if (auto getTable = dll.Export<abi2::GetFilterPluginTableFunc>(abi2::kGetFilterPluginTableName)) {
        found.exported = true;
        platform::EnsureComOnThisThread();
        // The turn lasts to the end of this block and so covers the call into the plug-in.
        const auto turn = dll.Turns().Enter(false);
        if (abi2::FILTER_PLUGIN_TABLE* table = getTable()) found.tables.push_back(table);
    }
    if (dll.IsPackage()) {
        found.exported = found.package = true;
        // Recorded during the set-up, never null; read without a lock.
        const auto& registered = dll.RegisteredFilterTables();
        found.tables.insert(found.tables.end(), registered.begin(), registered.end());
    }
    return found;
}

}  // namespace kestrom::aviutl::plugins::filter
