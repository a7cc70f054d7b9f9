#pragma once

// The backend that hosts an input plug-in in a host process: every call
// becomes a request; frames and audio come back through the shared section.
// The plug-in's frame or the decompressor's picture is converted from there
// straight into the object's buffer; audio is copied. What the host
// answers is checked before use; a host that ends, stops answering or
// answers unsoundly makes the call raise ApplicationException naming the
// plug-in and what happened, and so does every later call that needs it.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "bridge/host_connection.hpp"
#include "bridge/input_messages.hpp"
#include "input/fixed_input_info.hpp"
#include "input/input_backend.hpp"
#include "input/raw_frame.hpp"

namespace kestrom::aviutl::plugins::input {

class HostedInput final : public InputBackend {
public:
    HostedInput(bridge::HostBitness bitness, const PluginHostOptions& options);
    ~HostedInput() override;

    LoadResult Load(const std::wstring& path) override;
    void Release() noexcept override;
    bool IsLoaded() const noexcept override { return _loaded && !_released; }
    const PluginDescription& Description() const noexcept override { return _description; }
    bool HasConfig() const noexcept override;
    bool ShowConfig(void* ownerWindow) override;
    bool OpenMediaFile(const std::wstring& path, std::int32_t videoTrack, std::int32_t audioTrack) override;
    bool CloseMediaFile() override;
    std::optional<std::wstring> MediaFilePath() const override { return _state.path; }
    std::shared_ptr<const IInputInfo> MediaFileInfo() const override { return _info; }
    std::int32_t VideoTrackCount() const override { return _state.videoTracks; }
    std::int32_t AudioTrackCount() const override { return _state.audioTracks; }
    Buffer ReadMediaFileImage(std::int32_t frame, Yuy2ScaleType yuy2Scale) override;
    Buffer ReadMediaFileAudio(std::int32_t start, std::int32_t length) override;

private:
    // One request; false when the object was released meanwhile. Raises
    // the host's fault, or the error the host's backend raised.
    bool Call(bridge::MessageKind kind, const bridge::BodyWriter& body, bridge::Message& answer,
              bool unlimited = false) const;
    [[noreturn]] void RaiseFault() const;
    // An answer found unsound: the host is ended and the fault raised.
    [[noreturn]] void Refuse() const;
    // A state the host answered; a changed one counts as a new file.
    void TakeState(bridge::MediaState state);
    // An open's, close's or state's answer taken (Refuse when unsound);
    // the result it carries.
    bool TakeStateAnswer(const bridge::Message& answer, bool withResult);
    // No file open on this side: description and buffers go.
    void ForgetFile() noexcept;
    // After an open that raised: the host's state, or none.
    void TakeStateAfterFailedOpen() noexcept;
    // The section's data area the open file's frame reads need (0 without
    // video).
    std::uint64_t FrameRoom() const noexcept;
    // Makes the section's data area at least `bytes` long; false when it
    // cannot (memory, or a release meanwhile). Raises the host's fault.
    bool EnsureSection(std::uint64_t bytes);
    // Holds the connection across a read's requests and the copy out of
    // the section, which a release from another thread would otherwise
    // free meanwhile. False when released; raises the host's fault.
    bool HoldConnection(bridge::HostConnection::RequestLaneHold& hold);
    // An audio read's result in the section, exactly `expected` bytes; null
    // when the host had none.
    Buffer ReadAudio(const bridge::BodyWriter& body, std::uint64_t expected);

    bridge::HostBitness _bitness;
    PluginHostOptions _options;
    std::wstring _program;
    std::wstring _path;
    std::unique_ptr<bridge::HostConnection> _connection;
    bool _loaded = false;
    std::atomic<bool> _released{false};
    PluginDescription _description;
    bridge::MediaState _state;
    std::shared_ptr<const FixedInputInfo> _info;
    Buffer _image;
    Buffer _audio;
    std::uint64_t _rawImageBytes = 0;  // what the plug-in's frames need, once the host said
    std::uint64_t _pictureBytes = 0;   // the decoded picture the host keeps before the audio
};

}  // namespace kestrom::aviutl::plugins::input
