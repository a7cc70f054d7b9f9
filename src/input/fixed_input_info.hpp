#pragma once

#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins::input {

// The description of an open media file, fixed when it is taken; callers
// holding it keep their values after the file is closed.
class FixedInputInfo final : public IInputInfo {
public:
    struct Values {
        InputMediaFlags types{};
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t frameRateBase = 0;
        std::int32_t frameRateScale = 0;
        std::int32_t frameCount = 0;
        std::int32_t audioSampleCount = 0;  // at 48,000 Hz
    };

    explicit FixedInputInfo(const Values& values) : _values(values) {}

    InputMediaFlags InputTypes() const override { return _values.types; }
    std::int32_t InputImageWidth() const override { return _values.width; }
    std::int32_t InputImageHeight() const override { return _values.height; }
    std::int32_t InputImageFrameRateBase() const override { return _values.frameRateBase; }
    std::int32_t InputImageFrameRateScale() const override { return _values.frameRateScale; }
    std::int32_t InputImageFrameCount() const override { return _values.frameCount; }
    std::int32_t InputAudioSampleCount() const override { return _values.audioSampleCount; }

private:
    Values _values;
};

}  // namespace kestrom::aviutl::plugins::input
