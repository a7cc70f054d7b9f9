/*
 * Collects pointers to the filter tables a loaded module offers, trying the list export before the
 * single one. The result holds the pointers the module returned, not copies, so they are good only
 * as long as the module keeps those tables.
 */
#include "filter/first_generation/filter_tables.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

FilterTables ReadFilterTables(const platform::ModuleHandle& module) {
    FilterTables result;
    auto getList = module.Export<abi::GetFilterTableListFunc>(abi::kGetFilterTableListName);
    if (getList == nullptr) getList = module.Export<abi::GetFilterTableListFunc>(abi::kGetFilterTableListDecoratedName);
    if (getList != nullptr) {
        result.hasExport = true;
        abi::FILTER** list = getList();
        for (std::size_t i = 0; list != nullptr && i < kMaxListedFilters && list[i] != nullptr; ++i) {
            result.tables.push_back(list[i]);
        }
        // A list export settles the matter even when it yields null or no entries: hasExport is
        // true, tables is empty and the single-table export is not tried.
        return result;
    }
    auto getTable = module.Export<abi::GetFilterTableFunc>(abi::kGetFilterTableName);
    if (getTable == nullptr) getTable = module.Export<abi::GetFilterTableFunc>(abi::kGetFilterTableDecoratedName);
    if (getTable != nullptr) {
        result.hasExport = true;
        if (abi::FILTER* table = getTable(); table != nullptr) result.tables.push_back(table);
    }
    return result;
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
