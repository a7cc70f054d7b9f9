#include "filter/second_generation/filter_tables.hpp"

#include <mutex>

#include "platform/com_apartment.hpp"

namespace kestrom::aviutl::plugins::filter {

FilterTables FindFilterTables(second_generation::PluginDll& dll) {
    FilterTables found;
    if (auto getTable = dll.Export<abi2::GetFilterPluginTableFunc>(abi2::kGetFilterPluginTableName)) {
        found.exported = true;
        platform::EnsureComOnThisThread();
        std::lock_guard guard(dll.CallLock());
        if (abi2::FILTER_PLUGIN_TABLE* table = getTable()) found.tables.push_back(table);
    }
    // A package's filter registrations follow here, in the order it made them.
    return found;
}

}  // namespace kestrom::aviutl::plugins::filter
