#pragma once

// The backend that hosts a second-generation input plug-in (.aui2, 64-bit,
// UTF-16) in process: its DLL shared through the process's record of loaded
// second-generation DLLs, its table, and the open file with its track
// choice, its copied formats and its conversions to the library's frame and
// audio layouts.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "input/input_backend.hpp"
#include "input/audio_conversion.hpp"
#include "input/second_generation/frame_source.hpp"
#include "plugin_abi/second_generation_input_abi.hpp"
#include "second_generation/plugin_dll.hpp"

namespace kestrom::aviutl::plugins::input {

class SecondGenerationInput final : public InputBackend {
public:
    SecondGenerationInput() = default;
    ~SecondGenerationInput() override { Release(); }

    LoadResult Load(const std::wstring& path) override;
    void Release() noexcept override;
    bool IsLoaded() const noexcept override { return _table != nullptr; }

    const PluginDescription& Description() const noexcept override { return _description; }
    bool HasConfig() const noexcept override;
    bool ShowConfig(void* ownerWindow) override;

    bool OpenMediaFile(const std::wstring& path, std::int32_t videoTrack, std::int32_t audioTrack) override;
    bool CloseMediaFile() override;
    std::optional<std::wstring> MediaFilePath() const override { return _mediaFilePath; }
    std::shared_ptr<const IInputInfo> MediaFileInfo() const override { return _mediaInfo; }
    std::int32_t VideoTrackCount() const override { return _mediaInfo ? _videoTracks : 0; }
    std::int32_t AudioTrackCount() const override { return _mediaInfo ? _audioTracks : 0; }

    Buffer ReadMediaFileImage(std::int32_t frame, Yuy2ScaleType yuy2Scale) override;
    std::int64_t RawImageBytes() const override;
    RawRead ReadRawImage(std::int32_t frame, std::span<std::uint8_t> out, RawFrame& description) override;
    Buffer ReadMediaFileAudio(std::int32_t start, std::int32_t length) override;
    std::optional<std::uint64_t> ReadMediaFileAudioInto(std::int32_t start, std::int32_t length,
                                                        std::span<std::uint8_t> out) override;

private:
    // The plug-in's audio entry, as the audio conversion asks it.
    AudioConversion::Deliver AudioDelivery();
    // Held around every call into the plug-in: COM is up on the thread, and
    // the DLL is entered by one call at a time across every object using
    // it; with the concurrent flag, video and audio reads (`read`) overlap
    // one another, every other entry still alone.
    second_generation::DllTurns::Turn EnterPlugin(bool read = false);
    // The plug-in's frame for `frame` into `buffer`; false when it has none.
    bool ReadVideoInto(std::int32_t frame, void* buffer);

    bool SelectTracks(std::int32_t videoTrack, std::int32_t audioTrack);
    bool TakeMediaInfo();
    void CloseMediaStreams() noexcept;
    void AbandonMedia() noexcept;

    // The plug-in.
    second_generation::PluginDllUse _dll;
    abi2::INPUT_PLUGIN_TABLE* _table = nullptr;
    std::int32_t _tableFlag = 0;
    PluginDescription _description;

    // The open file.
    abi2::INPUT_HANDLE _mediaHandle = nullptr;
    std::optional<std::wstring> _mediaFilePath;
    std::shared_ptr<const IInputInfo> _mediaInfo;
    std::int32_t _videoTracks = 0;
    std::int32_t _audioTracks = 0;
    // Copied from the plug-in's INPUT_INFO at once: its formats are valid
    // only until the next call into the plug-in.
    std::int32_t _mediaFlag = 0;
    std::int32_t _rate = 0;
    std::int32_t _scale = 0;
    std::int32_t _frameCount = 0;
    std::int32_t _audioSampleCount = 0;
    std::vector<std::uint8_t> _imageFormat;  // BITMAPINFOHEADER and what the plug-in said follows
    std::vector<std::uint8_t> _audioFormat;  // WAVEFORMATEX and its cbSize bytes
    abi2::InputTimeToFrameFunc _timeToFrame = nullptr;

    FrameSource _video;
    AudioConversion _audio;
};

}  // namespace kestrom::aviutl::plugins::input
