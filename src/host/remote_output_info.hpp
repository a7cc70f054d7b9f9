#pragma once

// The caller's IOutputInfo as the host's output job sees it: the
// description the caller's side read once and sent, and every call that
// needs the caller's code a request to the caller's side, whose frames and
// audio arrive in the section, packed in the format the plug-in asked
// for; the plug-in reads them where they are. The abort state is a flag in
// the section, read without a round trip.

#include <exception>
#include <span>
#include <stdexcept>

#include "host/host_session.hpp"
#include "bridge/output_messages.hpp"
#include "kestrom/aviutl/plugins/types.hpp"
#include "output/output_job_core.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

// Raised inside the host's job when the caller's side reports that the
// caller's code failed (or could not be reached); the job turns aborting and
// the caller's side raises the caller's own error.
class CallerFailed : public std::runtime_error {
public:
    CallerFailed() : std::runtime_error("the caller's code failed") {}
};

class RemoteOutputInfo final : public IOutputInfo, public output::PackedSource {
public:
    RemoteOutputInfo(HostSession& session, const OutputJobValues& values) : _session(session), _values(values) {}

    OutputFlags OutputTypes() const override { return static_cast<OutputFlags>(_values.types); }
    // The record's values: the caller's side checks every frame against
    // them, as the job in process does.
    std::int32_t OutputImageWidth() const override { return _values.width; }
    std::int32_t OutputImageHeight() const override { return _values.height; }
    std::int32_t OutputImageFrameRateBase() const override { return _values.rateBase; }
    std::int32_t OutputImageFrameRateScale() const override { return _values.rateScale; }
    std::int32_t OutputImageFrameCount() const override { return _values.frameCount; }
    std::int32_t OutputImageFrameSize() const override;
    std::int32_t OutputAudioSampleRate() const override { return _values.sampleRate; }
    std::int32_t OutputAudioChannel() const override { return _values.channels; }
    std::int32_t OutputAudioSampleCount() const override { return _values.sampleCount; }
    // The record's value, then, once the plug-in runs, the caller's answer
    // when the job counts audio samples, as the job in process asks.
    std::int32_t OutputAudioSampleSize() const override;
    std::optional<std::wstring> OutputFilePath() const override { return _values.path; }
    bool IsOutputAborted() override;
    // Never asked: the job takes its frames and audio packed.
    std::span<const std::uint8_t> GetOutputImage(std::int32_t) override { throw CallerFailed(); }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t, std::int32_t) override { throw CallerFailed(); }
    // The frame the caller's side packed at the section's front; raises
    // CallerFailed unless it is exactly the size the plug-in was told of.
    void* PackedFrame(int frame, output::FrameFormat format) override;
    // The audio the caller's side packed where its answer says; raises
    // CallerFailed when that is outside the section or holds fewer bytes
    // than the sample frames counted at the told sample size.
    void* PackedAudio(int start, int length, int* readed, output::AudioFormat format) override;
    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t frame) override;
    FrameProgressDelegate FrameProgress() const override;
    void FrameProgress(FrameProgressDelegate) override {}
    UpdatePreviewDelegate UpdatePreview() const override;
    void UpdatePreview(UpdatePreviewDelegate) override {}

    // The record is read: later questions go to the caller.
    void MarkRecordRead() noexcept { _recordRead = true; }
    // The way this job's callbacks go.
    CallbackLane& Lane() noexcept { return _lane; }

private:
    // A callback's answer, raising CallerFailed when it failed.
    BodyReader Ask(MessageKind kind, const BodyWriter& body, Message& answer) const;
    // The answer's section change applied, and its byte count checked
    // against the section; raises CallerFailed otherwise.
    BodyReader TakeSectionAnswer(MessageKind kind, const BodyWriter& body, Message& answer);
    // A number the caller's side answers after the record was read.
    std::int32_t AskNumber(MessageKind kind) const;

    HostSession& _session;
    OutputJobValues _values;
    bool _recordRead = false;
    mutable CallbackLane _lane;
};

}  // namespace kestrom::aviutl::plugins::bridge::host
