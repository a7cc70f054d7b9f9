#pragma once

// The bodies of the output requests, answers and callbacks.
//
//   OutputLoad        path, file name  -> - (Failed: the load's error)
//   OutputUnload      -                -> -
//   OutputDescribe    -                -> types, name, filter, info, has config, has config text, keeps project config
//   OutputShowConfig  owner (u64)      -> bool
//   OutputConfigText  -                -> bool, text
//   OutputCanSetConfig   -             -> bool: the plug-in has the entry that takes stored configuration
//   OutputSetConfig      size (u64)    -> bool: accepted; the file's bytes at data offset 0
//   OutputGetConfig      -             -> bool has, size (u64); the host keeps the bytes for
//   OutputGetConfigBytes -             -> size (u64), the bytes at data offset 0
//   OutputExecute     the caller's description (11 x i32), has path [path], YUY2 scale, YUY2 UV
//                                      -> bool (Failed: the job's kept failure)
//
// While OutputExecute runs the host asks:
//   CallbackImage       frame, format (u32, output::FrameFormat)
//                                      -> section change, bytes at data offset 0 (u64): the frame
//                                         packed in that format, exactly the bytes the plug-in
//                                         may read at the told size (PackedFrameBytes)
//   CallbackAudio       start, length, counted (bool), format (u32, output::AudioFormat)
//                                      -> section change, offset (u64), bytes (u64), sample frames
//                                         (i32, when counted): the audio packed in that format,
//                                         behind where the largest frame of the job ends
//   CallbackProgress    now, total     -> bool
//   CallbackPreview     -              -> bool
//   CallbackFrameFlags  frame          -> i32
//   CallbackSampleSize  -              -> i32 (OutputAudioSampleSize after the record was read)
//   CallbackFrameSize   -              -> i32 (OutputImageFrameSize after the record was read)
// The configuration's file is read and written by the caller's side alone:
// no message names it, and the host only exchanges its bytes with the
// plug-in.
//
// A section change is bool [handle in the host (u64), size (u64)]; a
// callback whose caller code raised is answered Failed (the caller's side
// keeps the error and raises it when the job ends). The abort state is
// SectionControl::abortRequested, written by the caller's side only.
//
// A callback that a thread of the plug-in made, still served by the caller's
// side when the plug-in's output call returns, is handed over to the leftover
// mailbox (mailbox.hpp, LeftoverState): its answer goes there, so do the
// ended job's later callbacks and, once the job has ended in the host, its
// OutputExecute answer. Meanwhile the host serves the next requests in the
// main mailbox, and the first of them is always a SectionChanged: the ended
// job keeps the section its frames are in until it has ended.

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/message_body.hpp"
#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins::bridge {

struct OutputJobValues {
    std::int32_t types, width, height, rateBase, rateScale, frameCount, frameSize, sampleRate, channels, sampleCount,
        sampleSize;
    std::optional<std::wstring> path;
    Yuy2ScaleType yuy2Scale;
    Yuy2UVType yuy2UV;
};

inline void PutJobValues(BodyWriter& body, const OutputJobValues& v) {
    body.Put(v.types).Put(v.width).Put(v.height).Put(v.rateBase).Put(v.rateScale).Put(v.frameCount).Put(v.frameSize);
    body.Put(v.sampleRate).Put(v.channels).Put(v.sampleCount).Put(v.sampleSize);
    body.PutBool(v.path.has_value());
    if (v.path) body.PutText(*v.path);
    body.Put(v.yuy2Scale).Put(v.yuy2UV);
}

inline OutputJobValues GetJobValues(BodyReader& body) {
    OutputJobValues v{};
    for (std::int32_t* field : {&v.types, &v.width, &v.height, &v.rateBase, &v.rateScale, &v.frameCount, &v.frameSize,
                                &v.sampleRate, &v.channels, &v.sampleCount, &v.sampleSize})
        *field = body.Get<std::int32_t>();
    if (body.GetBool()) v.path = body.GetText();
    v.yuy2Scale = body.Get<Yuy2ScaleType>();
    v.yuy2UV = body.Get<Yuy2UVType>();
    return v;
}

}  // namespace kestrom::aviutl::plugins::bridge
