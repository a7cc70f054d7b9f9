#pragma once

// The host functions of the processing records. They take no record of
// their own, so each finds the call it belongs to through the thread that
// runs it (the processing thread; a thread the plug-in started during the
// call finds the call begun last). Image and sample calls work on the
// library's own buffers; calls that reach an edited project (other objects,
// their parameters, the edit section's functions) answer none; drawing,
// resource, texture and shader calls answer false or null.

#include <cstdint>
#include <span>
#include <vector>

#include "filter/second_generation/filter_items.hpp"
#include "filter/second_generation/table_turns.hpp"
#include "plugin_abi/second_generation_filter_abi.hpp"

namespace kestrom::aviutl::plugins::filter {

// The state of one video call: the image (packed rows, top row first). It
// stays in the caller's BGRA and is swapped to and from RGBA straight
// between the caller's buffers and the plug-in's: a copy of the library's
// own would cost as much again as the plug-in's work.
struct VideoCall {
    std::span<const std::uint8_t> input;  // the caller's frame, the image until the plug-in sets one
    std::vector<std::uint8_t>* output = nullptr;  // the caller's result, the image after that
    std::span<std::uint8_t> room;  // where the set image goes instead when it fits (a host's section), or empty
    bool set = false;
    bool inRoom = false;  // the set image is in room
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool fixedSize = false;  // a filter object: set_image_data keeps the size
    abi2::OBJECT_INFO* object = nullptr;  // its width and height follow the image
    TableTurns* turns = nullptr;
    const std::vector<ItemBinding>* bindings = nullptr;
};

// The state of one audio call: one buffer per channel of sampleCount samples.
struct AudioCall {
    std::vector<std::vector<float>> channels;
    std::int32_t sampleCount = 0;
    TableTurns* turns = nullptr;
    const std::vector<ItemBinding>* bindings = nullptr;
};

// Makes `call` the one the host functions of this thread answer for, while
// it lives.
class CurrentVideoCall {
public:
    explicit CurrentVideoCall(VideoCall& call) noexcept;
    ~CurrentVideoCall();
    CurrentVideoCall(const CurrentVideoCall&) = delete;
    CurrentVideoCall& operator=(const CurrentVideoCall&) = delete;

private:
    VideoCall* _call;
    VideoCall* _previous;
};

class CurrentAudioCall {
public:
    explicit CurrentAudioCall(AudioCall& call) noexcept;
    ~CurrentAudioCall();
    CurrentAudioCall(const CurrentAudioCall&) = delete;
    CurrentAudioCall& operator=(const CurrentAudioCall&) = delete;

private:
    AudioCall* _call;
    AudioCall* _previous;
};

// Fills every function member of the records (nothing else).
void FillVideoEntries(abi2::FILTER_PROC_VIDEO& record) noexcept;
void FillAudioEntries(abi2::FILTER_PROC_AUDIO& record) noexcept;

// The edit section handed to filters: no info, every function answers none.
abi2::EDIT_SECTION* EmptyEditSection() noexcept;

}  // namespace kestrom::aviutl::plugins::filter
