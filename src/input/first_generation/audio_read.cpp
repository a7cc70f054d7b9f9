// The first-generation backend: audio as 48,000 Hz 16-bit stereo PCM
// through the file's audio conversion.

#include "input/first_generation/first_generation_input.hpp"

namespace kestrom::aviutl::plugins::input {

InputPlugin::Buffer FirstGenerationInput::ReadMediaFileAudio(std::int32_t start, std::int32_t length) {
    if (!HasOpenMedia(InputMediaFlags::Audio)) return nullptr;
    if (start < 0 || length < 0) return nullptr;
    if (length == 0) return MakeBuffer(1);
    return _mediaAudio.Read(start, length, [this](std::int32_t sourceStart, std::int32_t sourceLength, void* buffer) {
        return _pi->readAudioFunc(_mediaHandle, sourceStart, sourceLength, buffer);
    });
}

}  // namespace kestrom::aviutl::plugins::input
