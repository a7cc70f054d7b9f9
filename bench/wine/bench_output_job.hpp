/*
 * Stands in for the application in an output job: it describes a video-only job and answers every
 * image request with one frame of noise. The frame is made in the constructor, so fetching it
 * during a job costs no picture making. The spans handed out point into the object, which must
 * therefore outlive their use.
 */
#pragma once

// The output job benchmarks' caller (both generations): it hands over one
// prepared frame.

#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "pixels/frame_layouts.hpp"

namespace kestrom::bench {

// A caller that hands over the same prepared frame every time, in place.
class BenchOutputInfo : public aviutl::plugins::IOutputInfo {
public:
    BenchOutputInfo(std::int32_t width, std::int32_t height, std::wstring outputPath)
        : _width(width), _height(height), _path(std::move(outputPath)),
          _frame(static_cast<std::size_t>(aviutl::plugins::kernels::BgrStride(width)) * height) {
        // The fixed seed gives the same frame in every run.
        std::mt19937 engine(11);
        for (auto& b : _frame) b = static_cast<std::uint8_t>(engine());
    }
    const std::vector<std::uint8_t>& Frame() const { return _frame; }
    // The count starts at 1; set it before handing the object to a job, which learns it from
    // OutputImageFrameCount.
    void Frames(std::int32_t frames) { _frames = frames; }

    aviutl::plugins::OutputFlags OutputTypes() const override { return aviutl::plugins::OutputFlags::Video; }
    std::int32_t OutputImageWidth() const override { return _width; }
    std::int32_t OutputImageHeight() const override { return _height; }
    std::int32_t OutputImageFrameRateBase() const override { return 30; }
    std::int32_t OutputImageFrameRateScale() const override { return 1; }
    std::int32_t OutputImageFrameCount() const override { return _frames; }
    // The size must fit a signed 32-bit integer; 3840x2160 at three bytes a pixel is 24,883,200.
    std::int32_t OutputImageFrameSize() const override { return static_cast<std::int32_t>(_frame.size()); }
    std::int32_t OutputAudioSampleRate() const override { return 48000; }
    std::int32_t OutputAudioChannel() const override { return 2; }
    // No samples, in line with the Video flag and the empty span from GetOutputAudio.
    std::int32_t OutputAudioSampleCount() const override { return 0; }
    std::int32_t OutputAudioSampleSize() const override { return 4; }
    std::optional<std::wstring> OutputFilePath() const override { return _path; }
    bool IsOutputAborted() override { return false; }
    // The frame number is ignored, and the span refers to the stored frame without copying it.
    std::span<const std::uint8_t> GetOutputImage(std::int32_t) override { return _frame; }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t, std::int32_t) override { return {}; }
    aviutl::plugins::OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t) override {
        return aviutl::plugins::OutputVideoFrameFlags::None;
    }
    aviutl::plugins::FrameProgressDelegate FrameProgress() const override { return _progress; }
    // The callback is only kept for the getter to return; nothing in this class calls it.
    void FrameProgress(aviutl::plugins::FrameProgressDelegate callback) override { _progress = std::move(callback); }
    aviutl::plugins::UpdatePreviewDelegate UpdatePreview() const override { return _preview; }
    void UpdatePreview(aviutl::plugins::UpdatePreviewDelegate callback) override { _preview = std::move(callback); }

private:
    std::int32_t _width, _height, _frames = 1;
    std::wstring _path;
    std::vector<std::uint8_t> _frame;
    aviutl::plugins::FrameProgressDelegate _progress;
    aviutl::plugins::UpdatePreviewDelegate _preview;
};

}  // namespace kestrom::bench
