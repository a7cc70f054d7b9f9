// The second-generation backend's processing: the scene and object records
// built from the caller's context, the image swapped straight between the
// caller's buffers and the plug-in's, the samples in the library's own
// buffers while the plug-in runs, and the results handed back.

#include <algorithm>
#include <cstring>

#include "filter/load_messages.hpp"
#include "filter/second_generation/host_entries.hpp"
#include "filter/second_generation/second_generation_filter.hpp"
#include "platform/com_apartment.hpp"

namespace kestrom::aviutl::plugins::filter {

namespace {

// A scene size of zero or less falls back to the given frame size. The audio call has no frame and
// passes the scene's own size, so there it stays as it is.
abi2::SCENE_INFO SceneInfo(const FilterFrameContext& context, std::int32_t width, std::int32_t height) {
    return {context.sceneWidth > 0 ? context.sceneWidth : width, context.sceneHeight > 0 ? context.sceneHeight : height,
            context.rate, context.scale, context.sampleRate};
}

// The frame unchanged, into the room when it fits (which may hold it already).
bool HandOnToRoom(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                  std::span<std::uint8_t> room, FilterImage& result) {
    // True means the picture is in the room, false that it went to the result's own buffer. An
    // empty room therefore sends any non-empty frame to the result.
    if (bgra.size() > room.size()) {
        HandOn(bgra, width, height, result);
        return false;
    }
    // memmove, because the frame may overlap the room without starting at the same byte.
    if (bgra.data() != room.data()) std::memmove(room.data(), bgra.data(), bgra.size());
    result.width = width;
    result.height = height;
    return true;
}

}  // namespace

// Fills what video and audio share; each caller adds its own fields afterwards, the picture size
// or the sample position.
abi2::OBJECT_INFO SecondGenerationFilter::ObjectInfo(const FilterFrameContext& context) const {
    // One object spans the whole clip, on layer 0, alone.
    abi2::OBJECT_INFO object{};
    object.id = _objectId;
    object.frame = context.frame;
    object.frame_total = context.frameCount;
    // Seconds per frame are scale / rate, divided as doubles: rate 30000 and scale 1001 give about
    // 0.0334, so frame 30 lies at 1.001 seconds. The rate must not be zero.
    const double secondsPerFrame = static_cast<double>(context.scale) / context.rate;
    object.time = context.frame * secondsPerFrame;
    object.time_total = context.frameCount * secondsPerFrame;
    object.sample_total = static_cast<std::int64_t>(context.frameCount * secondsPerFrame * context.sampleRate);
    // Stereo unless ProcessAudio replaces it with the caller's channel count.
    object.channel_num = 2;
    object.effect_id = _effectId;
    object.flag = RunsAsFilterObject() ? abi2::kObjectInfoFilterObject : 0;
    object.index = 0;
    object.num = 1;
    object.frame_s = 0;
    // The last frame is inclusive: 300 frames run from 0 to 299.
    object.frame_e = context.frameCount - 1;
    return object;
}

void SecondGenerationFilter::ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                                          const FilterFrameContext& context, FilterImage& result) {
    // With no room to offer, the picture ends up in the result, so the returned flag carries
    // nothing.
    ProcessImageToRoom(bgra, width, height, context, {}, result);
}

// Returns whether the finished picture is in `room`; otherwise it is in result.bgra. The width and
// height are set in the result either way.
bool SecondGenerationFilter::ProcessImageToRoom(std::span<const std::uint8_t> bgra, std::int32_t width,
                                                std::int32_t height, const FilterFrameContext& context,
                                                std::span<std::uint8_t> room, FilterImage& result) {
    // A filter without video processing hands the frame on.
    if ((_flag & abi2::kFilterVideo) == 0) return HandOnToRoom(bgra, width, height, room, result);

    // Held until the function returns, so binding the values, running the plug-in and taking its
    // data back all fall within one turn.
    const auto turn = _turns->Enter(TableLane::Video, this);
    // Carries the call's state to the helper functions the plug-in calls. It points at locals and
    // at the caller's buffers, so it must not outlive this function.
    VideoCall call;
    call.input = bgra;
    call.output = &result.bgra;
    call.room = room;
    call.width = width;
    call.height = height;
    call.fixedSize = RunsAsFilterObject();
    call.turns = _turns.get();
    call.bindings = &_bindings;

    const abi2::SCENE_INFO scene = SceneInfo(context, width, height);
    abi2::OBJECT_INFO object = ObjectInfo(context);
    object.width = width;
    object.height = height;
    call.object = &object;
    // Written by the plug-in and ignored: there is no output item to move.
    abi2::OBJECT_IMAGE_PARAM param{};
    param.sx = param.sy = param.sz = 1;
    param.alpha = 1;
    abi2::FILTER_PROC_VIDEO record{};
    FillVideoEntries(record);
    record.scene = &scene;
    record.object = &object;
    record.param = &param;
    record.userdata = _userdata;

    // The values must be bound before the plug-in runs, as it reads its settings from them.
    BindValues(turn->Sharing());
    bool processed;
    {
        // Current only inside this block, so it has ended before the data is taken back.
        const CurrentVideoCall current(call);
        platform::EnsureComOnThisThread();
        processed = _table->func_proc_video(&record) != 0;
    }
    // Comes before the failure check, so data the plug-in wrote is kept even when it reports
    // failure.
    TakeBackData();
    if (!processed) throw ApplicationException(_path + kVideoFailed);

    // A plug-in that set no image leaves the frame as it came.
    if (!call.set) return HandOnToRoom(bgra, width, height, room, result);
    // Taken from the call and not from the arguments, as the plug-in may have set an image of
    // another size.
    result.width = call.width;
    result.height = call.height;
    return call.inRoom;
}

std::vector<float> SecondGenerationFilter::ProcessAudio(std::span<const float> samples, std::int32_t channels,
                                                        std::int64_t firstSample, const FilterFrameContext& context) {
    // A filter without audio processing gets its samples back as a copy, without waiting for a
    // turn.
    if ((_flag & abi2::kFilterAudio) == 0) return {samples.begin(), samples.end()};

    const auto turn = _turns->Enter(TableLane::Audio, this);
    const std::size_t count = samples.size() / static_cast<std::size_t>(channels);
    AudioCall call;
    call.channels.assign(static_cast<std::size_t>(channels), std::vector<float>(count));
    for (std::size_t i = 0; i < count; ++i) {
        // Splits interleaved samples into one buffer per channel: in stereo, samples[5] is the
        // third sample (i = 2) of channel 1.
        for (std::size_t c = 0; c < call.channels.size(); ++c) call.channels[c][i] = samples[i * call.channels.size() + c];
    }
    call.sampleCount = static_cast<std::int32_t>(count);
    call.turns = _turns.get();
    call.bindings = &_bindings;

    const abi2::SCENE_INFO scene = SceneInfo(context, context.sceneWidth, context.sceneHeight);
    abi2::OBJECT_INFO object = ObjectInfo(context);
    // The position within the clip comes from the caller, not from the frame number.
    object.sample_index = firstSample;
    object.sample_num = call.sampleCount;
    object.channel_num = channels;
    abi2::OBJECT_AUDIO_PARAM param{1, 1};
    abi2::FILTER_PROC_AUDIO record{};
    FillAudioEntries(record);
    record.scene = &scene;
    record.object = &object;
    record.param = &param;
    record.userdata = _userdata;

    BindValues(turn->Sharing());
    bool processed;
    {
        const CurrentAudioCall current(call);
        platform::EnsureComOnThisThread();
        processed = _table->func_proc_audio(&record) != 0;
    }
    TakeBackData();
    // Raised only after the plug-in's data has been taken back, as for video.
    if (!processed) throw ApplicationException(_path + kAudioFailed);

    std::vector<float> out(samples.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Interleaves the channel buffers again in the input's order, with whatever the plug-in
        // left in them.
        for (std::size_t c = 0; c < call.channels.size(); ++c) out[i * call.channels.size() + c] = call.channels[c][i];
    }
    return out;
}

}  // namespace kestrom::aviutl::plugins::filter
