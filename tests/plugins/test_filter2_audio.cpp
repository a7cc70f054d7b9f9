// A second-generation test audio filter: channel 0 times "左", channel 1
// times "右"; it records the positions and counts it was given.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "plugin_abi/second_generation_filter_abi.hpp"
#include "plugins/test_filter2_seen.hpp"

namespace {

namespace abi2 = kestrom::aviutl::plugins::abi2;
using kestrom::aviutl::plugins::testing::TestFilter2Seen;

// Multiplies the first two channels by two track gains and reports each call through gSeen. The
// table hands out gItems, whose structs hold the gains in their value members, and ProcAudio reads
// them afresh on each call. TestFilter2SeenRecord exposes the same gSeen that ProcAudio writes:
// the call count adds up, while the other fields describe the latest call.
TestFilter2Seen gSeen;

abi2::FILTER_ITEM_TRACK gLeft{L"track2", L"左", 1, 0, 4, 0.01, nullptr, 1};
abi2::FILTER_ITEM_TRACK gRight{L"track2", L"右", 1, 0, 4, 0.01, nullptr, 1};
void* gItems[] = {&gLeft, &gRight, nullptr};

abi2::PluginBool ProcAudio(abi2::FILTER_PROC_AUDIO* audio) {
    ++gSeen.calls;
    gSeen.sampleIndex = audio->object->sample_index;
    gSeen.sampleNum = audio->object->sample_num;
    gSeen.channelNum = audio->object->channel_num;
    gSeen.sampleRate = audio->scene->sample_rate;
    std::vector<float> samples(static_cast<std::size_t>(audio->object->sample_num));
    const float gains[2] = {static_cast<float>(gLeft.value), static_cast<float>(gRight.value)};
    // Both bounds matter: with one channel just the left gain is used, and channels past the
    // second are left unread and unwritten. One buffer serves both channels, since each is written
    // back before the next is fetched.
    for (int channel = 0; channel < 2 && channel < audio->object->channel_num; ++channel) {
        audio->get_sample_data(samples.data(), channel);
        for (float& sample : samples) sample *= gains[channel];
        audio->set_sample_data(samples.data(), channel);
    }
    audio->param->vol_l = 0.5f;  // written and ignored
    return true;
}

abi2::FILTER_PLUGIN_TABLE gTable{abi2::kFilterAudio | abi2::kFilterObject, L"Test Audio 2", nullptr,
                                 L"Test Audio 2 version 1.0", gItems, nullptr, &ProcAudio, nullptr, nullptr};

}  // namespace

extern "C" {

__declspec(dllexport) abi2::FILTER_PLUGIN_TABLE* GetFilterPluginTable() { return &gTable; }
__declspec(dllexport) TestFilter2Seen* TestFilter2SeenRecord() { return &gSeen; }

}  // extern "C"
