#pragma once

// The bodies of the input requests and answers both sides agree on.
//
//   InputLoad        path                      -> failure, required, host version, types, name, filter, info
//   InputRelease     -                         -> -
//   InputHasConfig   -                         -> bool
//   InputShowConfig  owner window (u64)        -> bool
//   InputOpen        path, video, audio track  -> bool, media state
//   InputClose       -                         -> bool, media state
//   InputReadImage   frame, YUY2 range,        -> form (u8), bytes at data offset 0 (u64), and for the
//                    caller's processor          raw form its description (raw_frame.hpp): kind,
//                                                width, height, top-down, DIB format, palette bytes;
//                                                for the decoded form: width, height, top-down, DIB
//                                                format (one of decoded_forms.hpp)
//   InputReadAudio   start, length,            -> bool, bytes (u64) at data offset (u64)
//                    caller's processor
//   InputState       -                         -> media state (asked after an open that raised)
//
// Media state: bool has-info [types, width, height, rate base, rate scale,
// frame count, audio sample count], bool has-path [path], video tracks,
// audio tracks. A read whose result does not fit the section is answered
// Refused with the bytes it needs (u64).
//
// Caller's processor: the group (u16) and number (u8) of the processor the
// caller's thread runs on, group 0xffff for none. The host runs the read on
// that processor, so that what it leaves in the section is in that
// processor's caches when the caller's side takes it (where the host runs
// on another core, the plug-in's writes into lines the caller last read
// cost several times the write itself; see platform/processor_affinity.hpp).
//
// Frame forms: none (the plug-in had no frame or its decode failed),
// converted (the output frame itself, from a backend that offers neither
// other form), raw (the plug-in's own frame) or decoded (the video
// decompressor's picture); the last two are converted by the caller's side
// straight into its buffer. The decoded picture stays at the front of the
// data, where the next decode builds on it (delta frames), also when the
// section grows; audio goes behind it, at the offset the answer names.

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/message_body.hpp"
#include "kestrom/aviutl/plugins/types.hpp"
#include "platform/processor_affinity.hpp"

namespace kestrom::aviutl::plugins::bridge {

enum class FrameForm : std::uint8_t { None = 0, Converted = 1, Raw = 2, Decoded = 3 };

struct MediaValues {
    InputMediaFlags types{};
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frameRateBase = 0;
    std::int32_t frameRateScale = 0;
    std::int32_t frameCount = 0;
    std::int32_t audioSampleCount = 0;
};

struct MediaState {
    std::optional<MediaValues> info;
    std::optional<std::wstring> path;
    std::int32_t videoTracks = 0;
    std::int32_t audioTracks = 0;
};

inline constexpr std::uint16_t kNoProcessorGroup = 0xffff;

inline void PutCallerProcessor(BodyWriter& body, const std::optional<platform::ProcessorNumber>& processor) {
    body.Put(processor ? processor->group : kNoProcessorGroup).Put<std::uint8_t>(processor ? processor->number : 0);
}

inline std::optional<platform::ProcessorNumber> GetCallerProcessor(BodyReader& body) {
    platform::ProcessorNumber processor;
    processor.group = body.Get<std::uint16_t>();
    processor.number = body.Get<std::uint8_t>();
    if (processor.group == kNoProcessorGroup) return std::nullopt;
    return processor;
}

inline void PutMediaState(BodyWriter& body, const MediaState& state) {
    body.PutBool(state.info.has_value());
    if (state.info) {
        const MediaValues& v = *state.info;
        body.Put(v.types).Put(v.width).Put(v.height).Put(v.frameRateBase).Put(v.frameRateScale).Put(v.frameCount).Put(
            v.audioSampleCount);
    }
    body.PutBool(state.path.has_value());
    if (state.path) body.PutText(*state.path);
    body.Put(state.videoTracks).Put(state.audioTracks);
}

inline MediaState GetMediaState(BodyReader& body) {
    MediaState state;
    if (body.GetBool()) {
        MediaValues v;
        v.types = body.Get<InputMediaFlags>();
        v.width = body.Get<std::int32_t>();
        v.height = body.Get<std::int32_t>();
        v.frameRateBase = body.Get<std::int32_t>();
        v.frameRateScale = body.Get<std::int32_t>();
        v.frameCount = body.Get<std::int32_t>();
        v.audioSampleCount = body.Get<std::int32_t>();
        state.info = v;
    }
    if (body.GetBool()) state.path = body.GetText();
    state.videoTracks = body.Get<std::int32_t>();
    state.audioTracks = body.Get<std::int32_t>();
    return state;
}

}  // namespace kestrom::aviutl::plugins::bridge
