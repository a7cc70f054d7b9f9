#pragma once

// What the second-generation test filters saw in their last calls, exported
// by each as TestFilter2Seen so that a test in the same process can read it.

#include <cstdint>

namespace kestrom::aviutl::plugins::testing {

struct TestFilter2Seen {
    // Set-up and instances.
    std::int32_t requiredVersionCalls;
    std::int32_t initializeCalls;
    std::int32_t uninitializeCalls;
    std::int32_t creates;
    std::int32_t destroys;
    std::int64_t lastCreatedEffect;
    std::int64_t lastDestroyedEffect;
    std::int32_t destroyedUserdataMatched;
    // The last processing call.
    std::int32_t calls;
    std::int32_t userdataMatched;   // the record's userdata was the instance's
    std::int64_t effectId;
    std::int32_t width, height;           // object->width / height at the start
    std::int32_t sceneWidth, sceneHeight;
    std::int32_t rate, scale, sampleRate;
    std::int32_t frame, frameTotal;
    std::int32_t objectFlag;
    std::int32_t nullEntries;             // function members of the record that were null
    std::int32_t drawingAnswers;          // non-false, non-null answers of the texture and shader entries
    std::int32_t editInfoNull;
    std::int32_t resizeAnswer;            // set_image_data to another size, when asked
    double tracks[6];                     // the filter's track values, in item order
    std::int32_t checks[3];
    std::int32_t color;
    std::int32_t select;
    wchar_t file[260];
    wchar_t string[64];
    wchar_t text[64];
    wchar_t folder[64];
    std::int32_t dataSize;
    std::int32_t data;                    // the data item's int before the call
    // Audio.
    std::int64_t sampleIndex;
    std::int32_t sampleNum;
    std::int32_t channelNum;
};

using TestFilter2SeenFunc = TestFilter2Seen* (*)();

}  // namespace kestrom::aviutl::plugins::testing
