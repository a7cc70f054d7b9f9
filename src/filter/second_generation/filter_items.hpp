#pragma once

// A second-generation filter's setting items: read from its table into
// Settings() (every layout recognised by its type text, current and legacy
// forms; others listed as Unknown), and the host's values written into the
// plug-in's records before each call.

#include <cstdint>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/filter_plugin.hpp"
#include "plugin_abi/second_generation_filter_abi.hpp"

namespace kestrom::aviutl::plugins::filter {

// The layouts the type texts name.
enum class ItemForm {
    Track,         // "track2"
    TrackLegacy,   // "track"
    Check,         // "check", "checksection", "checksection2"
    Color,
    Select,
    File,
    String,        // "string", "text", "folder"
    Data,
    NoValue,       // groups, buttons, headings, and items of unknown kinds
};

// One setting and the plug-in's record behind it.
struct ItemBinding {
    ItemForm form = ItemForm::NoValue;
    void* record = nullptr;
    // Data: the size the plug-in declared (the block it reads at least).
    std::int32_t declaredSize = 0;
    // File, text and data: the plug-in's own pointer, put back when the
    // library's blocks go (the DLL may stay loaded for other uses).
    const void* originalPointer = nullptr;
};

struct FilterItems {
    std::vector<FilterSetting> settings;
    std::vector<ItemBinding> bindings;  // one per setting
    std::vector<FilterValue> initial;   // one per setting: the records' values at load
};

// Reads the null-ended item list (null: no items). A track group's tracks
// are listed in its place, one setting each.
FilterItems ReadFilterItems(void** items);

// The texts and data blocks the records point at while the plug-in may read
// them; one per setting, kept by the table.
struct BoundBlocks {
    std::vector<std::wstring> texts;
    std::vector<std::vector<std::uint8_t>> data;
    // What was written into each data block, to tell the plug-in's writes.
    std::vector<std::vector<std::uint8_t>> dataWritten;
};

// Writes `values` into the records. With `plainOnly` (another call of the
// same object runs on the table) only the values held in the records
// themselves are written; the texts and data blocks stay bound as they are.
void WriteValues(const std::vector<ItemBinding>& bindings, const std::vector<FilterValue>& values, BoundBlocks& blocks,
                 bool plainOnly);

// Data blocks the plug-in wrote (or resized) during the call, into `values`.
void ReadBackData(const std::vector<ItemBinding>& bindings, BoundBlocks& blocks, std::vector<FilterValue>& values);

// Puts the plug-in's own values and pointers back into the records.
void RestoreRecords(const FilterItems& items) noexcept;

// Resizes the data block of the record `item` (set_filter_item_data_size):
// false when `item` is no data item of `bindings` or `size` is out of 0 - 16 KB.
bool ResizeData(const std::vector<ItemBinding>& bindings, BoundBlocks& blocks, void* item, std::int32_t size);

}  // namespace kestrom::aviutl::plugins::filter
