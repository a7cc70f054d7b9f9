// The second-generation backend: loading through the process's record of
// loaded DLLs, the table and its items, the effect instance, values, and
// release.

#include "filter/second_generation/second_generation_filter.hpp"

#include <atomic>
#include <cwchar>

#include "filter/second_generation/filter_tables.hpp"
#include "platform/com_apartment.hpp"

namespace kestrom::aviutl::plugins::filter {

namespace {

constexpr std::size_t kTextLimit = 32768;

std::wstring Text(const wchar_t* text) {
    return text != nullptr ? std::wstring(text, ::wcsnlen(text, kTextLimit)) : std::wstring();
}

// Effect and object ids, unique in the process as the editor's are in a run.
std::int64_t NextId() {
    static std::atomic<std::int64_t> next{1};
    return next.fetch_add(1);
}

LoadResult Outcome(LoadFailure failure) {
    LoadResult result;
    result.failure = failure;
    return result;
}

FilterFlags TypesOf(std::int32_t flag) {
    FilterFlags types = FilterFlags::None;
    if ((flag & abi2::kFilterVideo) != 0) types = types | FilterFlags::Video;
    if ((flag & abi2::kFilterAudio) != 0) types = types | FilterFlags::Audio;
    if ((flag & abi2::kFilterInput) != 0) types = types | FilterFlags::Source;
    if ((flag & abi2::kFilterObject) != 0) {
        types = types | FilterFlags::FilterObject;
    } else if ((flag & abi2::kFilterVideo) != 0) {
        // Run as an effect on the frame's object, which may change its size.
        types = types | FilterFlags::Resizes;
    }
    return types;
}

}  // namespace

LoadResult SecondGenerationFilter::AcquireTables(const std::wstring& path,
                                                 std::vector<abi2::FILTER_PLUGIN_TABLE*>& tables) {
    second_generation::AcquiredDll acquired = second_generation::PluginDll::Acquire(path);
    switch (acquired.outcome) {
        case second_generation::SetUpOutcome::Loaded: break;
        case second_generation::SetUpOutcome::NotLoaded: return Outcome(LoadFailure::NotAPlugin);
        case second_generation::SetUpOutcome::HostTooOld:
        {
            LoadResult refused = Outcome(LoadFailure::HostTooOld);
            refused.requiredVersion = acquired.requiredVersion;
            refused.hostVersion = abi2::kHostVersion;
            return refused;
        }
        case second_generation::SetUpOutcome::InitializeFailed: return Outcome(LoadFailure::InitializeFailed);
    }
    _dll = std::move(acquired.dll);
    // Only after the set-up: plug-ins fill their items in InitializePlugin.
    FilterTables found = FindFilterTables(*_dll);
    if (!found.exported) return Outcome(LoadFailure::NotAPlugin);
    if (found.tables.empty()) return Outcome(found.package ? LoadFailure::NoneRegistered : LoadFailure::NoInterface);
    tables = std::move(found.tables);
    return Outcome(LoadFailure::None);
}

LoadResult SecondGenerationFilter::Load(const std::wstring& path, std::int32_t index) {
    std::vector<abi2::FILTER_PLUGIN_TABLE*> tables;
    LoadResult loaded = AcquireTables(path, tables);
    if (loaded.failure != LoadFailure::None) return loaded;
    if (index < 0 || static_cast<std::size_t>(index) >= tables.size()) {
        LoadResult refused = Outcome(LoadFailure::NoSuchIndex);
        refused.filterCount = static_cast<std::int32_t>(tables.size());
        return refused;
    }
    abi2::FILTER_PLUGIN_TABLE* table = tables[static_cast<std::size_t>(index)];
    const std::int32_t flag = table->flag;
    // A kind of processing declared without its entry could never run.
    if ((flag & abi2::kFilterVideo) != 0 && table->func_proc_video == nullptr) return Outcome(LoadFailure::NoInterface);
    if ((flag & abi2::kFilterAudio) != 0 && table->func_proc_audio == nullptr) return Outcome(LoadFailure::NoInterface);

    _turns = TurnsForTable(table);
    {
        std::lock_guard guard(_turns->BlocksLock());
        const FilterItems& items = _turns->Items(table->items);
        _description.settings = items.settings;
        _bindings = items.bindings;
        std::lock_guard values(_valuesLock);
        _values = items.initial;
    }
    _description.types = TypesOf(flag);
    _description.name = Text(table->name);
    _description.info = Text(table->information);
    // A package's filter without texts of its own goes by the package's.
    const second_generation::PackageRegistrations& package = _dll->Registrations();
    if (_description.name.empty()) _description.name = package.name;
    if (_description.info.empty()) _description.info = package.information;
    _flag = flag;
    _path = path;
    _effectId = NextId();
    _objectId = NextId();
    // Tables of SDKs before func_create end before it: read only with the flag.
    if ((flag & abi2::kFilterUserdata) != 0 && table->func_create != nullptr) {
        const auto turn = _turns->Enter(TableLane::Alone, this);
        platform::EnsureComOnThisThread();
        _userdata = table->func_create(_effectId);
        _created = true;
    }
    _table = table;
    return Outcome(LoadFailure::None);
}

LoadResult SecondGenerationFilter::ListNames(const std::wstring& path, std::vector<std::wstring>& names) {
    std::vector<abi2::FILTER_PLUGIN_TABLE*> tables;
    LoadResult listed = AcquireTables(path, tables);
    // A package without filters carries none: an empty list, no error.
    if (listed.failure == LoadFailure::NoneRegistered) listed = Outcome(LoadFailure::None);
    if (listed.failure == LoadFailure::None) {
        for (const abi2::FILTER_PLUGIN_TABLE* table : tables) names.push_back(Text(table->name));
    }
    Release();
    return listed;
}

void SecondGenerationFilter::Release() noexcept {
    if (_created && _table != nullptr && (_flag & abi2::kFilterUserdata) != 0 && _table->func_destroy != nullptr) {
        try {
            const auto turn = _turns->Enter(TableLane::Alone, this);
            platform::EnsureComOnThisThread();
            _table->func_destroy(_effectId, _userdata);
        } catch (...) {
            // A turn that cannot be had (memory) leaves the instance to the DLL's end.
        }
    }
    _created = false;
    _userdata = nullptr;
    _table = nullptr;
    _bindings.clear();
    // The table's records get the plug-in's pointers back before the DLL may go.
    _turns.reset();
    _dll.reset();
}

FilterValue SecondGenerationFilter::Value(std::int32_t item) const {
    std::lock_guard guard(_valuesLock);
    return _values.at(static_cast<std::size_t>(item));
}

void SecondGenerationFilter::SetValue(std::int32_t item, const FilterValue& value) {
    std::lock_guard guard(_valuesLock);
    _values.at(static_cast<std::size_t>(item)) = value;
}

void SecondGenerationFilter::BindValues(bool sharing) {
    std::scoped_lock guard(_valuesLock, _turns->BlocksLock());
    WriteValues(_bindings, _values, _turns->Blocks(), sharing);
}

void SecondGenerationFilter::TakeBackData() {
    std::scoped_lock guard(_valuesLock, _turns->BlocksLock());
    ReadBackData(_bindings, _turns->Blocks(), _values);
}

std::unique_ptr<FilterBackend> MakeInProcessBackend() { return std::make_unique<SecondGenerationFilter>(); }

}  // namespace kestrom::aviutl::plugins::filter
