/*
 * Supplies the functions a plug-in calls back while it processes a frame or a block of sound. The
 * caller sets up a VideoCall or AudioCall, makes it current with the matching guard object and
 * hands over a record filled here. Each working entry then looks up the current call and acts on
 * its buffers or data items, and the remaining entries give fixed answers. The call's state must
 * outlive its guard, because lookups return plain pointers to it.
 */
#include "filter/second_generation/host_entries.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "pixels/swap_red_blue.hpp"

namespace kestrom::aviutl::plugins::filter {

namespace {

// Either side of an image the library makes for a plug-in, at most.
constexpr std::int64_t kSideLimit = 1 << 16;
// 2^28 pixels, or 1 GiB at four bytes each. The side limit alone would let 65536 x 65536 through,
// which is 2^32 pixels.
constexpr std::int64_t kPixelLimit = std::int64_t{1} << 28;

thread_local VideoCall* tVideoCall = nullptr;  // plain pointers: nothing to destroy
thread_local AudioCall* tAudioCall = nullptr;
std::atomic<VideoCall*> gLatestVideoCall{nullptr};
std::atomic<AudioCall*> gLatestAudioCall{nullptr};

// The thread's own call wins, so calls running side by side on different threads do not mix. The
// result is null when no call is current, and callers must check for it.
VideoCall* Video() noexcept { return tVideoCall != nullptr ? tVideoCall : gLatestVideoCall.load(); }
AudioCall* Audio() noexcept { return tAudioCall != nullptr ? tAudioCall : gLatestAudioCall.load(); }

// The buffer must hold the whole current image: 1920 x 1080 takes 8,294,400 bytes. After a
// SetImageData with another size, the new size counts.
abi2::PluginBool GetImageData(abi2::PIXEL_RGBA* buffer) {
    VideoCall* call = Video();
    if (call == nullptr || buffer == nullptr) return 0;
    const std::size_t bytes = static_cast<std::size_t>(call->width) * static_cast<std::size_t>(call->height) * 4;
    // The image has three possible homes: the input until one is set, then the room or the output
    // buffer, whichever SetImageData chose last.
    const std::span<const std::uint8_t> image = !call->set     ? call->input
                                                : call->inRoom ? std::span<const std::uint8_t>(call->room.first(bytes))
                                                               : std::span<const std::uint8_t>(*call->output);
    kernels::SwapRedBlue(image, {reinterpret_cast<std::uint8_t*>(buffer), bytes}, call->width, call->height);
    return 1;
}

abi2::PluginBool SetImageData(const abi2::PIXEL_RGBA* buffer, int width, int height) {
    VideoCall* call = Video();
    if (call == nullptr || width <= 0 || height <= 0 || width > kSideLimit || height > kSideLimit ||
        std::int64_t{width} * height > kPixelLimit) {
        return 0;
    }
    if (call->fixedSize && (width != call->width || height != call->height)) return 0;
    const auto bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // The input may be the room or the output buffer itself; from here on
    // it is not the image any more.
    const bool toRoom = bytes <= call->room.size();
    std::span<std::uint8_t> target;
    if (toRoom) {
        target = call->room.first(bytes);
    } else {
        try {
            // resize() fills only what the buffer grows by.
            call->output->resize(bytes);
        } catch (...) {
            // Nothing in the call has changed yet, so the earlier image and its size still stand.
            return 0;
        }
        target = *call->output;
    }
    if (buffer != nullptr) {
        kernels::SwapRedBlue({reinterpret_cast<const std::uint8_t*>(buffer), bytes}, target, width, height);
    } else {
        // A new size with no contents yet: transparent black.
        std::fill(target.begin(), target.end(), std::uint8_t{0});
    }
    // Recorded only once the pixels are in place, since GetImageData uses these fields to find the
    // image and its length.
    call->inRoom = toRoom;
    call->set = true;
    call->width = width;
    call->height = height;
    if (call->object != nullptr) {
        call->object->width = width;
        call->object->height = height;
    }
    return 1;
}

void* AnswerNull() { return nullptr; }
abi2::PluginBool AnswerFalse() { return 0; }
std::uintptr_t AnswerZero() { return 0; }

abi2::PluginBool NoOutputImageParam(void*, double, abi2::OBJECT_IMAGE_PARAM*, int) { return 0; }
void* NoImageObject(int, double) { return nullptr; }
abi2::PluginBool NoOutputAudioParam(void*, double, abi2::OBJECT_AUDIO_PARAM*, int) { return 0; }
void* NoAudioObject(int, double) { return nullptr; }
void IgnoreAnchor(int, int) {}

abi2::PluginBool NoResourceSize(const wchar_t*, int* width, int* height) {
    // Zeroes the sizes as well, so a plug-in that ignores the result does not go on with
    // uninitialised numbers.
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    return 0;
}

abi2::PluginBool ResizeDataItem(TableTurns* turns, const std::vector<ItemBinding>* bindings, void* item, int size) {
    if (turns == nullptr || bindings == nullptr) return 0;
    // The same lock is held while values are bound and data is read back, so a block cannot move
    // in the middle of either.
    std::lock_guard guard(turns->BlocksLock());
    try {
        return ResizeData(*bindings, turns->Blocks(), item, size) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

abi2::PluginBool VideoSetDataSize(void* item, int size) {
    VideoCall* call = Video();
    return call != nullptr ? ResizeDataItem(call->turns, call->bindings, item, size) : 0;
}

abi2::PluginBool AudioSetDataSize(void* item, int size) {
    AudioCall* call = Audio();
    return call != nullptr ? ResizeDataItem(call->turns, call->bindings, item, size) : 0;
}

// Copies the whole channel, so the buffer needs room for all its samples. With two channels only 0
// and 1 are accepted; any other number leaves the buffer untouched.
void GetSampleData(float* buffer, int channel) {
    AudioCall* call = Audio();
    if (call == nullptr || buffer == nullptr || channel < 0 || static_cast<std::size_t>(channel) >= call->channels.size()) {
        return;
    }
    const auto& samples = call->channels[static_cast<std::size_t>(channel)];
    if (!samples.empty()) std::memcpy(buffer, samples.data(), samples.size() * sizeof(float));
}

// Reads as many samples as the channel already holds, so a plug-in can change the sound but not
// its length. A later GetSampleData returns the new samples.
void SetSampleData(const float* buffer, int channel) {
    AudioCall* call = Audio();
    if (call == nullptr || buffer == nullptr || channel < 0 || static_cast<std::size_t>(channel) >= call->channels.size()) {
        return;
    }
    auto& samples = call->channels[static_cast<std::size_t>(channel)];
    if (!samples.empty()) std::memcpy(samples.data(), buffer, samples.size() * sizeof(float));
}

template <typename Function>
void* AsPointer(Function function) noexcept {
    return reinterpret_cast<void*>(function);
}

}  // namespace

// Remembers the call that was current on this thread, so a nested call can hand back to it. Guards
// must therefore end in reverse order on the thread that made them, as local variables do.
CurrentVideoCall::CurrentVideoCall(VideoCall& call) noexcept : _call(&call), _previous(tVideoCall) {
    tVideoCall = _call;
    gLatestVideoCall.store(_call);
}

CurrentVideoCall::~CurrentVideoCall() {
    tVideoCall = _previous;
    VideoCall* expected = _call;
    // Clears the shared pointer only if it still names this call. If A starts, then B on another
    // thread, and A ends first, the pointer stays on B.
    gLatestVideoCall.compare_exchange_strong(expected, nullptr);
}

// Works as the video guard does, but on pointers of its own, so a video call and an audio call can
// be current together.
CurrentAudioCall::CurrentAudioCall(AudioCall& call) noexcept : _call(&call), _previous(tAudioCall) {
    tAudioCall = _call;
    gLatestAudioCall.store(_call);
}

CurrentAudioCall::~CurrentAudioCall() {
    tAudioCall = _previous;
    AudioCall* expected = _call;
    gLatestAudioCall.compare_exchange_strong(expected, nullptr);
}

// Only the image pair and the data size entry reach the current call; the others answer the same
// whatever the call's state.
void FillVideoEntries(abi2::FILTER_PROC_VIDEO& record) noexcept {
    record.get_image_data = &GetImageData;
    record.set_image_data = &SetImageData;
    record.get_image_texture2d = &AnswerNull;
    record.get_framebuffer_texture2d = &AnswerNull;
    record.edit = EmptyEditSection();
    record.get_output_image_param = &NoOutputImageParam;
    record.get_image_object = &NoImageObject;
    record.draw_image = &AnswerFalse;
    record.draw_poly = &AnswerFalse;
    record.set_default_anchor = &IgnoreAnchor;
    record.set_blend_mode = &AnswerFalse;
    record.set_material_shine = &AnswerFalse;
    record.set_sampler_mode = &AnswerFalse;
    record.set_culling_state = &AnswerFalse;
    record.set_billboard_mode = &AnswerFalse;
    record.create_image_resource = &AnswerFalse;
    record.get_image_resource_texture2d = &AnswerNull;
    record.copy_image_resource = &AnswerFalse;
    record.clear_image_resource = &AnswerFalse;
    record.draw_image_to_resource = &AnswerFalse;
    record.draw_poly_to_resource = &AnswerFalse;
    record.exec_pixelshader_file = &AnswerFalse;
    record.exec_computeshader_file = &AnswerFalse;
    record.get_blend_state = &AnswerNull;
    record.get_sampler_state = &AnswerNull;
    record.exec_pixelshader_data = &AnswerFalse;
    record.exec_computeshader_data = &AnswerFalse;
    record.get_image_resource_size = &NoResourceSize;
    record.get_image_resource_data = &AnswerFalse;
    record.set_image_resource_data = &AnswerFalse;
    record.deprecated_get_font = &AnswerNull;
    record.set_filter_item_data_size = &VideoSetDataSize;
    record.release_image_resource = &AnswerFalse;
    record.exec_effect = &AnswerFalse;
}

void FillAudioEntries(abi2::FILTER_PROC_AUDIO& record) noexcept {
    record.get_sample_data = &GetSampleData;
    record.set_sample_data = &SetSampleData;
    record.edit = EmptyEditSection();
    record.get_output_audio_param = &NoOutputAudioParam;
    record.get_audio_object = &NoAudioObject;
    // Has to be the audio version: the video one would look for a video call and miss this call's
    // items.
    record.set_filter_item_data_size = &AudioSetDataSize;
}

abi2::EDIT_SECTION* EmptyEditSection() noexcept {
    // The functions answer 0 in the result register: null, false or 0 to
    // whatever result type each has.
    static abi2::EDIT_SECTION section = [] {
        abi2::EDIT_SECTION made{};
        for (void*& function : made.functions) function = AsPointer(&AnswerZero);
        return made;
    }();
    return &section;
}

}  // namespace kestrom::aviutl::plugins::filter
