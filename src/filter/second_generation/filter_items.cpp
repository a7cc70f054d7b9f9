/*
 * Turns a plug-in's item records into three parallel vectors and carries values between those
 * vectors and the records. ReadFilterItems comes first and appends to settings, bindings and
 * initial together, so one index means the same setting in each of them and in BoundBlocks.
 * WriteValues then stores plain values in the records and points text and data records at buffers
 * in BoundBlocks. ResizeData may change such a buffer while the plug-in runs, ReadBackData
 * collects what changed, and RestoreRecords undoes the redirection. No lock is taken here, so
 * callers must guard the shared blocks and records themselves.
 */
#include "filter/second_generation/filter_items.hpp"

#include <cstring>
#include <cwchar>
#include <string_view>

#include "filter/setting_values.hpp"

namespace kestrom::aviutl::plugins::filter {

namespace {

// Lists without their end are read this far and no further.
constexpr std::size_t kItemLimit = 4096;
constexpr std::size_t kChoiceLimit = 65536;
constexpr std::size_t kGroupTrackLimit = 16;
// Counted in wide characters, not bytes.
constexpr std::size_t kTextLimit = 32768;

// Copies the text, so the result does not depend on the plug-in's memory. Null gives an empty
// string, and a longer text is cut at kTextLimit characters.
std::wstring Text(const wchar_t* text) {
    return text != nullptr ? std::wstring(text, ::wcsnlen(text, kTextLimit)) : std::wstring();
}

// label\0pattern\0 ... \0\0 as one text whose entries NUL characters part.
std::wstring FilterList(const wchar_t* list) {
    // "Images\0*.png\0All\0*.*\0\0" becomes four entries with one NUL between neighbours and none
    // at the end. Null or an empty list gives an empty string.
    std::wstring joined;
    if (list == nullptr) return joined;
    for (std::size_t entries = 0; entries < kItemLimit && *list != L'\0'; ++entries) {
        const std::size_t length = ::wcsnlen(list, kTextLimit);
        if (!joined.empty()) joined.push_back(L'\0');
        joined.append(list, length);
        // Steps over the entry and its NUL, so the second NUL of the closing pair is seen as an
        // empty entry and ends the loop.
        list += length + 1;
    }
    return joined;
}

// The match is exact, including case. Groups, buttons and separators fall through to NoValue like
// unknown types, and NoValueKind tells them apart afterwards.
ItemForm FormOf(std::wstring_view type) {
    if (type == L"track2") return ItemForm::Track;
    if (type == L"track") return ItemForm::TrackLegacy;
    if (type == L"check" || type == L"checksection" || type == L"checksection2") return ItemForm::Check;
    if (type == L"color") return ItemForm::Color;
    if (type == L"select") return ItemForm::Select;
    if (type == L"file") return ItemForm::File;
    if (type == L"string" || type == L"text" || type == L"folder") return ItemForm::String;
    if (type == L"data") return ItemForm::Data;
    return ItemForm::NoValue;
}

FilterSettingKind NoValueKind(std::wstring_view type) {
    if (type == L"group") return FilterSettingKind::Group;
    if (type == L"button") return FilterSettingKind::Button;
    if (type == L"separator") return FilterSettingKind::Separator;
    return FilterSettingKind::Unknown;
}

void AddTrack(FilterItems& items, void* record, bool legacy) {
    // Both forms share their first six members.
    const auto* track = static_cast<const abi2::FILTER_ITEM_TRACK_LEGACY*>(record);
    FilterSetting setting;
    setting.kind = FilterSettingKind::Track;
    setting.name = Text(track->name);
    setting.minimum = track->s;
    setting.maximum = track->e;
    setting.step = track->step;
    setting.defaultValue = track->value;
    items.settings.push_back(std::move(setting));
    // The form is kept because WritePlainValue has to pick the matching record layout when it
    // stores the value.
    items.bindings.push_back({legacy ? ItemForm::TrackLegacy : ItemForm::Track, record});
    items.initial.emplace_back(track->value);
}

// Lists an item that carries no value. It still takes an index, so the settings after it keep
// their place in the plug-in's order.
void AddUnknown(FilterItems& items, void* record, FilterSettingKind kind) {
    FilterSetting setting;
    setting.kind = kind;
    setting.name = Text(static_cast<const abi2::FILTER_ITEM_HEAD*>(record)->name);
    if (kind == FilterSettingKind::Group) {
        setting.defaultValue = static_cast<const abi2::FILTER_ITEM_GROUP*>(record)->default_visible ? 1 : 0;
    }
    items.settings.push_back(std::move(setting));
    items.bindings.push_back({ItemForm::NoValue, record});
    // A placeholder that keeps the three vectors equally long. The NoValue form makes writing and
    // restoring pass over it.
    items.initial.emplace_back(false);
}

void AddItem(FilterItems& items, void* record);

// Flattens the group: after one check, a group of three tracks takes indexes 1 to 3 and the next
// item gets 4. The group has no entry of its own unless its track array is null, when it is listed
// as Unknown.
void AddTrackGroup(FilterItems& items, void* record) {
    const auto* group = static_cast<const abi2::FILTER_ITEM_TRACK_GROUP*>(record);
    if (group->tracks == nullptr) return AddUnknown(items, record, FilterSettingKind::Unknown);
    for (std::size_t i = 0; i < kGroupTrackLimit && group->tracks[i] != nullptr; ++i) {
        abi2::FILTER_ITEM_HEAD* track = group->tracks[i];
        // A track without a type text of its own is of the current form.
        if (track->type == nullptr) {
            AddTrack(items, track, false);
        } else {
            const ItemForm form = FormOf(track->type);
            if (form == ItemForm::Track || form == ItemForm::TrackLegacy) {
                AddTrack(items, track, form == ItemForm::TrackLegacy);
            } else {
                // A nested group lands here too, so groups are not followed more than one level
                // deep.
                AddUnknown(items, track, FilterSettingKind::Unknown);
            }
        }
    }
}

// Track groups, tracks and items without a value are appended by their own helpers and return
// early. The other forms fill `setting` and `initial` in the switch and are appended at the end.
void AddItem(FilterItems& items, void* record) {
    const auto* head = static_cast<const abi2::FILTER_ITEM_HEAD*>(record);
    const std::wstring type = Text(head->type);
    // Must come before FormOf, which does not know this type and would have the group listed as
    // Unknown.
    if (type == L"trackgroup") return AddTrackGroup(items, record);
    const ItemForm form = FormOf(type);
    FilterSetting setting;
    setting.name = Text(head->name);
    FilterValue initial = false;
    std::int32_t declaredSize = 0;
    switch (form) {
        case ItemForm::Track:
        case ItemForm::TrackLegacy: return AddTrack(items, record, form == ItemForm::TrackLegacy);
        case ItemForm::Check: {
            const bool value = static_cast<const abi2::FILTER_ITEM_CHECK*>(record)->value;
            setting.kind = FilterSettingKind::Check;
            setting.minimum = 0, setting.maximum = 1, setting.defaultValue = value ? 1 : 0;
            // The variant alternative chosen in each case is the one WritePlainValue and
            // WriteValues later ask for with std::get, so the two sides must change together.
            initial = value;
            break;
        }
        case ItemForm::Color: {
            // Keeps the low 24 bits: 0xFF123456 becomes 0x123456.
            const auto code = static_cast<std::uint32_t>(static_cast<const abi2::FILTER_ITEM_COLOR*>(record)->value) & 0xFFFFFF;
            setting.kind = FilterSettingKind::Color;
            setting.minimum = 0, setting.maximum = 0xFFFFFF, setting.defaultValue = code;
            initial = code;
            break;
        }
        case ItemForm::Select: {
            const auto* select = static_cast<const abi2::FILTER_ITEM_SELECT*>(record);
            setting.kind = FilterSettingKind::Select;
            // The choices end at the first null name. An empty but non-null name is still a
            // choice.
            for (std::size_t i = 0; select->list != nullptr && i < kChoiceLimit && select->list[i].name != nullptr; ++i) {
                setting.choices.emplace_back(Text(select->list[i].name), select->list[i].value);
            }
            setting.defaultValue = select->value;
            initial = select->value;
            break;
        }
        case ItemForm::File: {
            const auto* file = static_cast<const abi2::FILTER_ITEM_FILE*>(record);
            setting.kind = FilterSettingKind::File;
            setting.fileFilter = FilterList(file->filefilter);
            initial = Text(file->value);
            break;
        }
        case ItemForm::String:
            setting.kind = FilterSettingKind::Text;
            initial = Text(static_cast<const abi2::FILTER_ITEM_STRING*>(record)->value);
            break;
        case ItemForm::Data: {
            const auto* data = static_cast<const abi2::FILTER_ITEM_DATA*>(record);
            // A block the library could not hold is left as the plug-in made it.
            if (data->size < 0 || static_cast<std::size_t>(data->size) > kDataLimit || (data->size > 0 && data->value == nullptr)) {
                return AddUnknown(items, record, FilterSettingKind::Unknown);
            }
            setting.kind = FilterSettingKind::Data;
            setting.dataSize = data->size;
            declaredSize = data->size;
            const auto* bytes = static_cast<const std::uint8_t*>(data->value);
            // Takes a copy of the bytes as they are at load. Size 0 passes the check above even
            // with a null pointer and gives an empty vector.
            initial = std::vector<std::uint8_t>(bytes, bytes + data->size);
            break;
        }
        case ItemForm::NoValue: return AddUnknown(items, record, NoValueKind(type));
    }
    // Saved now, because WriteValues will overwrite the record's pointer with one into BoundBlocks
    // and RestoreRecords needs the old one.
    const void* pointer = nullptr;
    if (form == ItemForm::File || form == ItemForm::String) pointer = static_cast<const abi2::FILTER_ITEM_STRING*>(record)->value;
    if (form == ItemForm::Data) pointer = static_cast<const abi2::FILTER_ITEM_DATA*>(record)->value;
    items.settings.push_back(std::move(setting));
    items.bindings.push_back({form, record, declaredSize, pointer});
    items.initial.push_back(std::move(initial));
}

}  // namespace

// The limit counts records, not settings: a track group is one record here but can add up to 16
// settings.
FilterItems ReadFilterItems(void** items) {
    FilterItems read;
    for (std::size_t i = 0; items != nullptr && i < kItemLimit && items[i] != nullptr; ++i) AddItem(read, items[i]);
    return read;
}


namespace {

// A value held in the record itself (tracks, checks, colours, selects):
// written, true; false for the other forms.
bool WritePlainValue(ItemForm form, void* record, const FilterValue& value) {
    switch (form) {
        case ItemForm::Track: static_cast<abi2::FILTER_ITEM_TRACK*>(record)->value = std::get<double>(value); return true;
        case ItemForm::TrackLegacy: static_cast<abi2::FILTER_ITEM_TRACK_LEGACY*>(record)->value = std::get<double>(value); return true;
        case ItemForm::Check: static_cast<abi2::FILTER_ITEM_CHECK*>(record)->value = std::get<bool>(value); return true;
        case ItemForm::Color:
            static_cast<abi2::FILTER_ITEM_COLOR*>(record)->value = static_cast<std::int32_t>(std::get<std::uint32_t>(value));
            return true;
        case ItemForm::Select: static_cast<abi2::FILTER_ITEM_SELECT*>(record)->value = std::get<std::int32_t>(value); return true;
        default: return false;
    }
}

}  // namespace

void WriteValues(const std::vector<ItemBinding>& bindings, const std::vector<FilterValue>& values, BoundBlocks& blocks,
                 bool plainOnly) {
    // Has an effect on the first call only, as long as the same bindings are passed. A later
    // change of size could move the strings and break the pointers that records already hold.
    blocks.texts.resize(bindings.size());
    blocks.data.resize(bindings.size());
    blocks.dataWritten.resize(bindings.size());
    for (std::size_t i = 0; i < bindings.size() && i < values.size(); ++i) {
        void* record = bindings[i].record;
        const FilterValue& value = values[i];
        if (WritePlainValue(bindings[i].form, record, value)) continue;
        switch (bindings[i].form) {
            case ItemForm::File:
            case ItemForm::String:
                // Leaves the switch, not the loop, so plain values after this item are still
                // written. Replacing the text here could free memory that the other running call
                // is reading.
                if (plainOnly) break;
                blocks.texts[i] = std::get<std::wstring>(value);
                // FILE and STRING keep the pointer at the same place.
                static_cast<abi2::FILTER_ITEM_STRING*>(record)->value = blocks.texts[i].c_str();
                break;
            case ItemForm::Data: {
                if (plainOnly) break;
                auto& block = blocks.data[i];
                block = std::get<std::vector<std::uint8_t>>(value);
                // The plug-in reads at least the block it declared.
                if (block.size() < static_cast<std::size_t>(bindings[i].declaredSize)) {
                    block.resize(static_cast<std::size_t>(bindings[i].declaredSize));
                }
                // Copied after the padding, so that the added zeros do not look like a write by
                // the plug-in.
                blocks.dataWritten[i] = block;
                auto* data = static_cast<abi2::FILTER_ITEM_DATA*>(record);
                data->value = block.empty() ? nullptr : block.data();
                data->size = static_cast<std::int32_t>(block.size());
                break;
            }
            default: break;  // no value, or a plain one (written above)
        }
    }
}

// Call it after the plug-in's function returns and before the next WriteValues, which overwrites
// both the block and its copy.
void ReadBackData(const std::vector<ItemBinding>& bindings, BoundBlocks& blocks, std::vector<FilterValue>& values) {
    for (std::size_t i = 0; i < bindings.size() && i < values.size() && i < blocks.data.size(); ++i) {
        if (bindings[i].form != ItemForm::Data) continue;
        // Compares length as well as bytes, so a block that was only resized counts as changed. An
        // untouched block leaves the value alone, which keeps a short value from being replaced by
        // its padded form.
        if (blocks.data[i] != blocks.dataWritten[i]) {
            values[i] = blocks.data[i];
            // Brings the copy up to date, so the same change is not taken a second time.
            blocks.dataWritten[i] = blocks.data[i];
        }
    }
}

// Needed before the blocks are freed, since the records would otherwise point into released
// memory. Plain values are written back from `initial`, while texts and data return by pointer,
// without copying their contents.
void RestoreRecords(const FilterItems& items) noexcept {
    for (std::size_t i = 0; i < items.bindings.size() && i < items.initial.size(); ++i) {
        const ItemBinding& binding = items.bindings[i];
        void* record = binding.record;
        const FilterValue& value = items.initial[i];
        if (WritePlainValue(binding.form, record, value)) continue;
        switch (binding.form) {
            case ItemForm::File:
            case ItemForm::String:
                static_cast<abi2::FILTER_ITEM_STRING*>(record)->value = static_cast<const wchar_t*>(binding.originalPointer);
                break;
            case ItemForm::Data: {
                auto* data = static_cast<abi2::FILTER_ITEM_DATA*>(record);
                data->value = const_cast<void*>(binding.originalPointer);
                // The declared size belongs to the original pointer; a size left from a larger
                // bound block would reach past the plug-in's own memory.
                data->size = binding.declaredSize;
                break;
            }
            default: break;  // no value, or a plain one (written above)
        }
    }
}

// Finds the item by the address of its record, the only handle the plug-in passes.
bool ResizeData(const std::vector<ItemBinding>& bindings, BoundBlocks& blocks, void* item, std::int32_t size) {
    if (size < 0 || static_cast<std::size_t>(size) > kDataLimit) return false;
    for (std::size_t i = 0; i < bindings.size() && i < blocks.data.size(); ++i) {
        if (bindings[i].form != ItemForm::Data || bindings[i].record != item) continue;
        auto& block = blocks.data[i];
        // Growing from 100 to 300 bytes keeps the first 100 and adds 200 zeros; shrinking drops
        // the tail. The block may move, so the record is updated at once and a pointer the plug-in
        // read earlier must not be used again. dataWritten keeps the old length, which lets
        // ReadBackData notice the change.
        block.resize(static_cast<std::size_t>(size));
        auto* data = static_cast<abi2::FILTER_ITEM_DATA*>(item);
        data->value = block.empty() ? nullptr : block.data();
        data->size = size;
        return true;
    }
    return false;
}

}  // namespace kestrom::aviutl::plugins::filter
