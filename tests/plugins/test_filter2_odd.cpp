// Second-generation test filters that misbehave, one per build of this
// source (TEST_FILTER2_ODD): null texts and items of no known kind; the
// video flag without a video entry; a table export that answers null; a
// video entry that answers false.

#include <windows.h>

#include <cstdint>

#include "plugin_abi/second_generation_filter_abi.hpp"

namespace {

namespace abi2 = kestrom::aviutl::plugins::abi2;

abi2::FILTER_ITEM_TRACK gNoName{L"track2", nullptr, 1, 0, 2, 1, nullptr, 1};
abi2::FILTER_ITEM_HEAD gNoType{nullptr, L"NoType"};
abi2::FILTER_ITEM_HEAD gFuture{L"hologram", L"Future"};
// A track group whose tracks are missing.
abi2::FILTER_ITEM_TRACK_GROUP gEmptyGroup{L"trackgroup", L"EmptyGroup", nullptr};
// A data item larger than the documented limit.
abi2::FILTER_ITEM_DATA gHuge{L"data", L"Huge", nullptr, 1 << 20};
abi2::FILTER_ITEM_CHECK gAfter{L"check", L"After", true, false};
[[maybe_unused]] void* gItems[] = {&gNoName, &gNoType, &gFuture, &gEmptyGroup, &gHuge, &gAfter, nullptr};

[[maybe_unused]] abi2::PluginBool Keep(abi2::FILTER_PROC_VIDEO*) { return true; }
[[maybe_unused]] abi2::PluginBool Refuse(abi2::FILTER_PROC_VIDEO*) { return false; }
[[maybe_unused]] abi2::PluginBool RefuseAudio(abi2::FILTER_PROC_AUDIO*) { return false; }

#if TEST_FILTER2_ODD == 1
abi2::FILTER_PLUGIN_TABLE gTable{abi2::kFilterVideo, nullptr, nullptr, nullptr, gItems, &Keep, nullptr, nullptr, nullptr};
#elif TEST_FILTER2_ODD == 2
abi2::FILTER_PLUGIN_TABLE gTable{abi2::kFilterVideo, L"No Video", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
#elif TEST_FILTER2_ODD == 4
abi2::FILTER_PLUGIN_TABLE gTable{abi2::kFilterVideo | abi2::kFilterAudio, L"Refusing", nullptr, nullptr, nullptr, &Refuse,
                                 &RefuseAudio, nullptr, nullptr};
#endif

}  // namespace

extern "C" __declspec(dllexport) abi2::FILTER_PLUGIN_TABLE* GetFilterPluginTable() {
#if TEST_FILTER2_ODD == 3
    return nullptr;
#else
    return &gTable;
#endif
}
