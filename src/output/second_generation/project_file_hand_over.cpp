#include "output/second_generation/project_file_hand_over.hpp"

#include <array>
#include <new>
#include <utility>

namespace kestrom::aviutl::plugins::output::second_generation {
namespace {

using Slots = EntryPointSlots<ProjectFileHandlers, 64, 1>;
constexpr std::size_t kLock = 0;  // every call: the store is not shared-safe

template <std::size_t I>
struct SlotEntryPoints {
    static const char* GetParamString(const char* key) noexcept {
        return Slots::Dispatch<I>(
            kLock, [&](ProjectFileHandlers& h) { return h.GetParamString(key); },
            [] { return static_cast<const char*>(nullptr); });
    }
    static void SetParamString(const char* key, const char* value) noexcept {
        Slots::Dispatch<I>(
            kLock, [&](ProjectFileHandlers& h) { h.SetParamString(key, value); }, [] {});
    }
    static PluginBool GetParamBinary(const char* key, void* data, int size) noexcept {
        return Slots::Dispatch<I>(
            kLock,
            [&](ProjectFileHandlers& h) { return static_cast<PluginBool>(h.GetParamBinary(key, data, size) ? 1 : 0); },
            [] { return PluginBool{0}; });
    }
    static void SetParamBinary(const char* key, const void* data, int size) noexcept {
        Slots::Dispatch<I>(
            kLock, [&](ProjectFileHandlers& h) { h.SetParamBinary(key, data, size); }, [] {});
    }
    static void ClearParams() noexcept {
        Slots::Dispatch<I>(kLock, [](ProjectFileHandlers& h) { h.ClearParams(); }, [] {});
    }
    static const wchar_t* GetProjectFilePath() noexcept {
        return Slots::Dispatch<I>(
            kLock, [](ProjectFileHandlers& h) { return h.GetProjectFilePath(); },
            [] { return static_cast<const wchar_t*>(nullptr); });
    }
};

template <std::size_t... I>
constexpr std::array<ProjectFile, sizeof...(I)> MakeRecords(std::index_sequence<I...>) {
    return {{ProjectFile{&SlotEntryPoints<I>::GetParamString, &SlotEntryPoints<I>::SetParamString,
                         &SlotEntryPoints<I>::GetParamBinary, &SlotEntryPoints<I>::SetParamBinary,
                         &SlotEntryPoints<I>::ClearParams, &SlotEntryPoints<I>::GetProjectFilePath}...}};
}

constexpr std::array<ProjectFile, Slots::kCount> records = MakeRecords(std::make_index_sequence<Slots::kCount>{});

// What the plug-in is handed: one record per slot that outlives every
// hand-over, so a plug-in that kept the pointer and calls through it later
// reaches the unbound slot's answers, not freed memory. Written afresh at
// each hand-over, in case a plug-in wrote into it.
std::array<ProjectFile, Slots::kCount> handedRecords = records;

}  // namespace

ProjectFileHandOver::ProjectFileHandOver(ProjectConfig& config) : _config(config) {
    _lease.emplace(*this, L"All 64 project configuration hand-overs are in use; try again when one of them has ended.");
    _record = &handedRecords[_lease->Index()];
    *_record = records[_lease->Index()];
}

const char* ProjectFileHandOver::GetParamString(const char* key) noexcept {
    if (key == nullptr) return nullptr;
    const std::string* value = _config.String(key);
    if (value == nullptr) return nullptr;
    try {
        // A copy of its own, so that a later write of the key cannot pull
        // the text from under the plug-in.
        return _handedOut.emplace_back(*value).c_str();
    } catch (const std::bad_alloc&) {
        _failed.store(true);
        return nullptr;
    }
}

void ProjectFileHandOver::SetParamString(const char* key, const char* value) noexcept {
    if (key == nullptr || value == nullptr) return;
    try {
        _config.SetString(key, value);
    } catch (const std::bad_alloc&) {
        _failed.store(true);
    }
}

bool ProjectFileHandOver::GetParamBinary(const char* key, void* data, int size) noexcept {
    if (key == nullptr || size < 0 || (data == nullptr && size > 0)) return false;
    return _config.Binary(key, {static_cast<std::uint8_t*>(data), static_cast<std::size_t>(size)});
}

void ProjectFileHandOver::SetParamBinary(const char* key, const void* data, int size) noexcept {
    if (key == nullptr || size < 0 || (data == nullptr && size > 0)) return;
    try {
        _config.SetBinary(key, {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)});
    } catch (const std::bad_alloc&) {
        _failed.store(true);
    }
}

void ProjectFileHandOver::ClearParams() noexcept { _config.Clear(); }

// There is no project: the settings live in the library's per-user file.
const wchar_t* ProjectFileHandOver::GetProjectFilePath() noexcept { return nullptr; }

}  // namespace kestrom::aviutl::plugins::output::second_generation
