// The first-generation backend: audio as 48,000 Hz 16-bit stereo PCM
// through the file's audio conversion.

#include "input/first_generation/first_generation_input.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

AudioConversion::Deliver DeliveryOf(const abi::INPUT_PLUGIN_TABLE* table, abi::INPUT_HANDLE handle) {
    return [table, handle](std::int32_t sourceStart, std::int32_t sourceLength, void* buffer) {
        return table->readAudioFunc(handle, sourceStart, sourceLength, buffer);
    };
}

}  // namespace

InputPlugin::Buffer FirstGenerationInput::ReadMediaFileAudio(std::int32_t start, std::int32_t length) {
    if (!HasOpenMedia(InputMediaFlags::Audio)) return nullptr;
    if (start < 0 || length < 0) return nullptr;
    if (length == 0) return MakeBuffer(1);
    return _mediaAudio.Read(start, length, DeliveryOf(_pi, _mediaHandle));
}

std::optional<std::uint64_t> FirstGenerationInput::ReadMediaFileAudioInto(std::int32_t start, std::int32_t length,
                                                                          std::span<std::uint8_t> out) {
    // The cases without a read of the plug-in's as ReadMediaFileAudio has them.
    if (!HasOpenMedia(InputMediaFlags::Audio) || start < 0 || length <= 0)
        return InputBackend::ReadMediaFileAudioInto(start, length, out);
    return _mediaAudio.ReadInto(start, length, DeliveryOf(_pi, _mediaHandle), out);
}

}  // namespace kestrom::aviutl::plugins::input
