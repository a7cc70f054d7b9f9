// A second-generation test filter that enlarges the picture by the whole
// factor of its legacy track "倍率" (nearest neighbour), as resizers do:
// the size from object->width/height, get_image_data, then set_image_data
// with the new size. Not usable as a filter object, so it may resize.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "plugin_abi/second_generation_filter_abi.hpp"
#include "plugins/test_filter2_seen.hpp"

namespace {

namespace abi2 = kestrom::aviutl::plugins::abi2;
using kestrom::aviutl::plugins::testing::TestFilter2Seen;

TestFilter2Seen gSeen;

abi2::FILTER_ITEM_TRACK_LEGACY gFactor{L"track", L"倍率", 2, 1, 4, 1};
void* gItems[] = {&gFactor, nullptr};

abi2::PluginBool ProcVideo(abi2::FILTER_PROC_VIDEO* video) {
    ++gSeen.calls;
    const int width = video->object->width, height = video->object->height;
    gSeen.width = width;
    gSeen.height = height;
    gSeen.objectFlag = video->object->flag;
    gSeen.tracks[0] = gFactor.value;
    const int factor = static_cast<int>(gFactor.value);
    std::vector<abi2::PIXEL_RGBA> in(static_cast<std::size_t>(width) * height);
    if (!video->get_image_data(in.data())) return false;
    const int outWidth = width * factor, outHeight = height * factor;
    std::vector<abi2::PIXEL_RGBA> out(static_cast<std::size_t>(outWidth) * outHeight);
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            out[static_cast<std::size_t>(y) * outWidth + x] = in[static_cast<std::size_t>(y / factor) * width + x / factor];
        }
    }
    return video->set_image_data(out.data(), outWidth, outHeight) && video->object->width == outWidth &&
           video->object->height == outHeight;
}

// A table of the SDKs before func_create: 56 bytes, nothing after the audio entry.
struct ShortTable {
    std::int32_t flag;
    const wchar_t* name;
    const wchar_t* label;
    const wchar_t* information;
    void** items;
    abi2::FilterProcVideoFunc func_proc_video;
    abi2::FilterProcAudioFunc func_proc_audio;
};
static_assert(sizeof(ShortTable) == abi2::kFilterTableShortSize);
ShortTable gTable{abi2::kFilterVideo, L"Test Resize 2", nullptr, L"Test Resize 2 version 1.0", gItems, &ProcVideo, nullptr};

}  // namespace

extern "C" {

__declspec(dllexport) ShortTable* GetFilterPluginTable() { return &gTable; }
__declspec(dllexport) TestFilter2Seen* TestFilter2SeenRecord() { return &gSeen; }

}  // extern "C"
