#pragma once

// The host's side of an input plug-in object: the in-process backend of
// this build, driven by the library's requests.

#include <memory>

#include "bridge/channel.hpp"
#include "host/host_session.hpp"
#include "input/input_backend.hpp"
#include "platform/processor_affinity.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

class InputService {
public:
    explicit InputService(HostSession& session) noexcept : _session(session) {}
    ~InputService() { Release(); }

    bool Handle(const Message& request);
    void Release() noexcept;

private:
    bool Load(const Message& request);
    bool Open(const Message& request);
    bool Close(const Message& request);
    bool ReadImage(const Message& request);
    bool ReadAudio(const Message& request);
    // Puts a read's result into the section at `offset` and answers; an
    // audio answer names the offset.
    bool AnswerRead(MessageKind kind, const input::Buffer& result, std::uint64_t offset);
    // A decoded frame: the decompressor's picture stays at the front of the
    // section, where the next decode builds on it.
    bool ReadDecodedImage(MessageKind kind, std::int32_t frame, std::uint64_t pictureBytes);
    // What the front of the section keeps for the decoded picture.
    std::uint64_t PictureBytes() const;

    HostSession& _session;
    std::unique_ptr<input::InputBackend> _backend;
    // Reads run on the caller's processor (input_messages.hpp).
    platform::ProcessorFollower _processor;
};

}  // namespace kestrom::aviutl::plugins::bridge::host
