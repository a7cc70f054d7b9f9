#pragma once

// An output job's data source that serves what an input plug-in reads, each
// through the filters: frames converted from 32-bit BGRA to the 24-bit BGR
// hand-over layout, and the input's audio as 48 kHz 16-bit stereo.

#include <kestrom/aviutl/plugins.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "../common/filter_chain.hpp"

namespace examples {

class MediaSource final : public kestrom::aviutl::plugins::IOutputInfo {
public:
    // Frames [firstFrame, firstFrame + frameCount) of the open file of `input`.
    // The frames written have the size the filters give a black frame; a
    // frame they give another size is cut or padded with black to it.
    MediaSource(kestrom::aviutl::plugins::InputPlugin& input, std::int32_t firstFrame, std::int32_t frameCount,
                std::wstring outputPath, const std::atomic<bool>& abortRequested, FilterChain& filters);

    kestrom::aviutl::plugins::OutputFlags OutputTypes() const override { return _types; }
    std::int32_t OutputImageWidth() const override { return _width; }
    std::int32_t OutputImageHeight() const override { return _height; }
    std::int32_t OutputImageFrameRateBase() const override { return _rateBase; }
    std::int32_t OutputImageFrameRateScale() const override { return _rateScale; }
    std::int32_t OutputImageFrameCount() const override { return _frameCount; }
    std::int32_t OutputImageFrameSize() const override;
    std::int32_t OutputAudioSampleRate() const override { return 48000; }
    std::int32_t OutputAudioChannel() const override { return 2; }
    std::int32_t OutputAudioSampleCount() const override { return _audioCount; }
    // Bytes for one sample of both channels: 2 * 16 bits.
    std::int32_t OutputAudioSampleSize() const override { return 4; }
    std::optional<std::wstring> OutputFilePath() const override { return _outputPath; }
    // Atomic, because the console handler sets the flag on another thread while the job runs.
    bool IsOutputAborted() override { return _abortRequested.load(); }
    std::span<const std::uint8_t> GetOutputImage(std::int32_t frame) override;
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t start, std::int32_t length) override;
    kestrom::aviutl::plugins::OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t frame) override;
    kestrom::aviutl::plugins::FrameProgressDelegate FrameProgress() const override { return _progress; }
    void FrameProgress(kestrom::aviutl::plugins::FrameProgressDelegate callback) override {
        _progress = std::move(callback);
    }
    kestrom::aviutl::plugins::UpdatePreviewDelegate UpdatePreview() const override { return _preview; }
    void UpdatePreview(kestrom::aviutl::plugins::UpdatePreviewDelegate callback) override {
        _preview = std::move(callback);
    }

private:
    kestrom::aviutl::plugins::FilterFrameContext Context(std::int32_t frame) const;

    kestrom::aviutl::plugins::InputPlugin& _input;
    FilterChain& _filters;
    std::int32_t _inputWidth = 0;
    std::int32_t _inputHeight = 0;
    kestrom::aviutl::plugins::OutputFlags _types{};
    std::int32_t _firstFrame;
    std::int32_t _frameCount;
    std::int32_t _width = 0;
    std::int32_t _height = 0;
    std::int32_t _rateBase = 0;
    std::int32_t _rateScale = 1;
    std::int32_t _audioFirst = 0;
    std::int32_t _audioCount = 0;
    std::int32_t _nextDecodedFrame = 0;
    std::wstring _outputPath;
    const std::atomic<bool>& _abortRequested;
    std::vector<std::uint8_t> _frame;
    std::vector<std::uint8_t> _silence;
    std::vector<std::uint8_t> _audio;
    kestrom::aviutl::plugins::FrameProgressDelegate _progress;
    kestrom::aviutl::plugins::UpdatePreviewDelegate _preview;
};

}  // namespace examples
