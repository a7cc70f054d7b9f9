#pragma once

// The checks of an input host's answers, apart from the connection that
// carries them: each takes the answer's status and body, the section's
// data area and what the caller's side holds (the open file's description,
// the room it made), and says what may be used. No Windows header: the
// same code runs in the library and in a native fuzz target.
//
// Nothing a host says is taken on its word: every size is bounded by the
// open file's description, every span lies inside the section, and an
// answer that leaves anything over or short is Bad.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bridge/input_messages.hpp"
#include "bridge/message_body.hpp"
#include "bridge/protocol.hpp"
#include "input/input_backend.hpp"
#include "input/raw_frame.hpp"

namespace kestrom::aviutl::plugins::input {

// The most bytes a frame of the plug-in may take: 8 a pixel (the widest
// format), rows aligned as a DIB's.
std::uint64_t LargestFrameBytes(std::int32_t width, std::int32_t height) noexcept;

// Whether two states describe the same open file with the same
// description; any difference makes the file a new one.
bool SameOpenFile(const bridge::MediaState& a, const bridge::MediaState& b) noexcept;
// Whether `after` is a state a close can leave behind `before`: no file,
// or the same file described the same (a close the plug-in refused).
bool CloseLeaves(const bridge::MediaState& before, const bridge::MediaState& after) noexcept;

struct LoadAnswer {
    LoadResult result;
    PluginDescription description;
};
// InputLoad's answer; nothing when it is not sound.
std::optional<LoadAnswer> CheckLoadAnswer(bridge::AnswerStatus status, std::span<const std::uint8_t> body);

// InputOpen's and InputClose's answer (a result, then the state), or
// InputState's (`withResult` false); nothing when it is not sound.
struct StateAnswer {
    bool result = false;
    bridge::MediaState state;
};
std::optional<StateAnswer> CheckStateAnswer(std::span<const std::uint8_t> body, bool withResult);

// A bool answer (InputHasConfig, InputShowConfig); nothing when unsound.
std::optional<bool> CheckBoolAnswer(bridge::AnswerStatus status, std::span<const std::uint8_t> body);

// What a read's answer comes to.
enum class ReadVerdict {
    Bad,       // breaks the protocol: the connection is ended
    NeedRoom,  // the host needs a larger section (`room`), within the bound
    Nothing,   // the plug-in had nothing: the read's result is null
    Frame,     // image: `form`, `raw` (Raw and Decoded), `bytes` in the section
    Audio,     // audio: `bytes` in the section
};

struct ReadAnswer {
    ReadVerdict verdict = ReadVerdict::Bad;
    std::uint64_t room = 0;
    bridge::FrameForm form = bridge::FrameForm::None;
    RawFrame raw;
    std::span<const std::uint8_t> bytes;
};

// InputReadImage's answer for a file of `width` x `height` (both above 0),
// with `room` bytes of section made ready for it.
ReadAnswer CheckImageAnswer(bridge::AnswerStatus status, std::span<const std::uint8_t> body,
                            std::span<const std::uint8_t> section, std::int32_t width, std::int32_t height,
                            std::uint64_t room);

// InputReadAudio's answer for `expected` bytes (the length times the block
// size), with `room` bytes of section made ready; the host may ask for room
// for the audio behind at most `front` bytes it keeps at the section's front
// (the largest decoded picture of the file).
ReadAnswer CheckAudioAnswer(bridge::AnswerStatus status, std::span<const std::uint8_t> body,
                            std::span<const std::uint8_t> section, std::uint64_t expected, std::uint64_t front,
                            std::uint64_t room);

}  // namespace kestrom::aviutl::plugins::input
