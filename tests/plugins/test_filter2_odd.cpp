// Second-generation test filters that misbehave, one per build of this
// source (TEST_FILTER2_ODD): null texts and items of no known kind; the
// video flag without a video entry; a table export that answers null; a
// video entry that answers false; one that crashes; one that only copies
// the picture out and back (the benchmarks' filter); one that never returns
// from its video entry.

#include <windows.h>

#include <cstdint>
#include <vector>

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
[[maybe_unused]] abi2::PluginBool Crash(abi2::FILTER_PROC_VIDEO* video) {
    // A write through a null pointer, as a faulty filter makes.
    volatile int* nowhere = nullptr;
    *nowhere = video->object->width;
    return true;
}

#if TEST_FILTER2_ODD == 1
abi2::FILTER_PLUGIN_TABLE gTable{abi2::kFilterVideo, nullptr, nullptr, nullptr, gItems, &Keep, nullptr, nullptr, nullptr};
#elif TEST_FILTER2_ODD == 2
abi2::FILTER_PLUGIN_TABLE gTable{abi2::kFilterVideo, L"No Video", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
#elif TEST_FILTER2_ODD == 4
abi2::FILTER_PLUGIN_TABLE gTable{abi2::kFilterVideo | abi2::kFilterAudio, L"Refusing", nullptr, nullptr, nullptr, &Refuse,
                                 &RefuseAudio, nullptr, nullptr};
#elif TEST_FILTER2_ODD == 6
std::vector<abi2::PIXEL_RGBA> gPixels;
abi2::PluginBool Copy(abi2::FILTER_PROC_VIDEO* video) {
    gPixels.resize(static_cast<std::size_t>(video->object->width) * video->object->height);
    return video->get_image_data(gPixels.data()) &&
           video->set_image_data(gPixels.data(), video->object->width, video->object->height);
}
abi2::FILTER_PLUGIN_TABLE gTable{abi2::kFilterVideo, L"Copy", nullptr, nullptr, nullptr, &Copy, nullptr, nullptr, nullptr};
#elif TEST_FILTER2_ODD == 7
abi2::PluginBool Hang(abi2::FILTER_PROC_VIDEO*) {
    for (;;) ::Sleep(1000);
}
abi2::FILTER_PLUGIN_TABLE gTable{abi2::kFilterVideo, L"Hanging", nullptr, nullptr, nullptr, &Hang, nullptr, nullptr, nullptr};
#elif TEST_FILTER2_ODD == 5
abi2::FILTER_PLUGIN_TABLE gTable{abi2::kFilterVideo, L"Crashing", nullptr, nullptr, nullptr, &Crash, nullptr, nullptr, nullptr};
#endif

}  // namespace

extern "C" __declspec(dllexport) abi2::FILTER_PLUGIN_TABLE* GetFilterPluginTable() {
#if TEST_FILTER2_ODD == 3
    return nullptr;
#else
    return &gTable;
#endif
}
