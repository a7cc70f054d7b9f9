/*
 * Answers a plug-in's callbacks from prepared data and logs the requests for the tests to compare.
 * Info() copies the job's fields into a record together with pointers to the static callbacks, and
 * those reach the host through one shared pointer set by the constructor. A host must therefore
 * stay alive while a job runs.
 */
#include "avi_output_plugin/fake_host.hpp"

#include <algorithm>

namespace kestrom::examples::avi_output::testing {

namespace {
// The destructor clears this, so a callback made after that would dereference null.
FakeHost* current = nullptr;
constexpr std::uint32_t kYuy2 = 0x32595559;
}  // namespace

FakeHost::FakeHost() { current = this; }
FakeHost::~FakeHost() { current = nullptr; }

aviutl::plugins::abi::OUTPUT_INFO& FakeHost::Info() {
    _info = {};
    _info.typeFlags = typeFlags;
    _info.imageWidth = width;
    _info.imageHeight = height;
    _info.frameRateBase = frameRateBase;
    _info.frameRateScale = frameRateScale;
    _info.frameCount = static_cast<int>(std::max(bgrFrames.size(), yuy2Frames.size()));
    // Stays 0 when there are no BGR frames, as in a YUY2 job.
    _info.imageFrameSize = bgrFrames.empty() ? 0 : static_cast<int>(bgrFrames.front().size());
    _info.audioSampleRate = audioSampleRate;
    _info.audioChannel = audioChannels;
    _info.audioSampleCount = audioSampleCount;
    _info.audioSampleSize = audioSampleSize;
    // Points into the host's own string, so changing savePath afterwards can invalidate it.
    _info.savePath = savePath.data();
    _info.getVideo = &GetVideo;
    _info.getAudio = &GetAudio;
    _info.isAbort = &IsAbort;
    _info.restTimeDisp = &RestTimeDisp;
    _info.getFlag = &GetFlag;
    _info.updatePreview = &UpdatePreview;
    _info.getVideoEx = &GetVideoEx;
    return _info;
}

void* FakeHost::Frame(int frame, std::uint32_t format) {
    // Logged before the checks, so a request answered with null counts too.
    videoRequests.emplace_back(frame, format);
    auto& frames = format == kYuy2 ? yuy2Frames : bgrFrames;
    if (frame == nullFrameAt || frame < 0 || frame >= static_cast<int>(frames.size())) return nullptr;
    return frames[frame].data();
}

void* KESTROM_CDECL FakeHost::GetVideo(int frame) { return current->Frame(frame, 0); }
void* KESTROM_CDECL FakeHost::GetVideoEx(int frame, std::uint32_t format) { return current->Frame(frame, format); }

void* KESTROM_CDECL FakeHost::GetAudio(int start, int length, int* readed) {
    FakeHost& h = *current;
    h.audioRequests.emplace_back(start, length);
    // Needs a nonzero audioSampleSize.
    const int total = static_cast<int>(h.audio.size() / h.audioSampleSize);
    const int available = h.samplesAvailable < 0 ? total : std::min(h.samplesAvailable, total);
    // With 2000 available, 1600 asked from 1600 gives 400; a start past the end gives a negative
    // number, clamped to 0.
    int delivered = std::clamp(std::min(length, available - start), 0, length);
    if (h.maxSamplesPerDelivery > 0) delivered = std::min(delivered, h.maxSamplesPerDelivery);
    if (delivered == 0) {
        // Like the library: a valid buffer that holds nothing.
        *readed = 0;
        return h._silence.data();
    }
    // Claimed extra samples must still lie inside the buffer handed out.
    *readed = delivered + h.extraSamplesReported;
    return h.audio.data() + static_cast<std::size_t>(start) * h.audioSampleSize;
}

int KESTROM_CDECL FakeHost::IsAbort() {
    FakeHost& h = *current;
    ++h.abortPolls;
    // Counts requests, so fetching one frame twice counts as two.
    return h.abortAfterFrames >= 0 && static_cast<int>(h.videoRequests.size()) >= h.abortAfterFrames ? 1 : 0;
}

int KESTROM_CDECL FakeHost::RestTimeDisp(int now, int total) {
    current->progress.emplace_back(now, total);
    return 1;
}

int KESTROM_CDECL FakeHost::GetFlag(int frame) {
    FakeHost& h = *current;
    ++h.flagRequests;
    return frame >= 0 && frame < static_cast<int>(h.frameFlags.size()) ? h.frameFlags[frame] : 0;
}

int KESTROM_CDECL FakeHost::UpdatePreview() { return 1; }

}  // namespace kestrom::examples::avi_output::testing
