#include "avi_output_job.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "audio_pacing.hpp"
#include "avi_writer.hpp"
#include "win32_file_sink.hpp"

namespace kestrom::examples::avi_output {

namespace {

constexpr std::uint32_t kYuy2FourCC = 0x32595559;  // "YUY2"
constexpr int kFrameFlagKeyFrame = 1;

// The plug-in has no window of its own during a job; the reason for a
// failed job goes to the debugger output, where a developer can see it.
void Report(const char* reason) {
    const std::string line = std::string("AVI File Writer: ") + reason + "\n";
    ::OutputDebugStringA(line.c_str());
}

struct JobPlan {
    AviStreams streams;
    std::uint32_t frames = 0;
    std::uint32_t totalSamples = 0;
    std::uint64_t frameBytes = 0;
    std::uint32_t blockAlign = 0;
};

// What the job record asks for, or nothing when it cannot be written as
// asked. Every value the host filled in is checked before it is used.
std::optional<JobPlan> PlanJob(const AviOutputRequest& oi, VideoChoice choice) {
    JobPlan plan;
    if ((oi.typeFlags & kRequestVideo) != 0) {
        const bool haveCallback = choice == VideoChoice::Yuy2 ? oi.getVideoEx != nullptr : oi.getVideo != nullptr;
        if (!haveCallback || oi.frameCount < 0 || oi.frameRateBase <= 0 || oi.frameRateScale <= 0) return std::nullopt;
        plan.streams.video = AviVideoFormat{
            .width = oi.imageWidth,
            .height = oi.imageHeight,
            .pixelFormat = choice == VideoChoice::Yuy2 ? AviPixelFormat::Yuy2 : AviPixelFormat::Bgr24BottomUp,
            .rate = static_cast<std::uint32_t>(oi.frameRateBase),
            .scale = static_cast<std::uint32_t>(oi.frameRateScale)};
        plan.frames = static_cast<std::uint32_t>(oi.frameCount);
        plan.frameBytes = VideoFrameBytes(*plan.streams.video);
    }
    if ((oi.typeFlags & kRequestAudio) != 0) {
        if (oi.getAudio == nullptr || oi.audioSampleCount < 0 || oi.audioSampleRate <= 0 || oi.audioChannel <= 0 ||
            oi.audioChannel > 0xFFFF || oi.audioSampleSize <= 0 || oi.audioSampleSize % oi.audioChannel != 0 ||
            oi.audioSampleSize / oi.audioChannel > 4) {
            return std::nullopt;
        }
        plan.streams.audio = AviAudioFormat{
            .sampleRate = static_cast<std::uint32_t>(oi.audioSampleRate),
            .channels = static_cast<std::uint16_t>(oi.audioChannel),
            .bitsPerSample = static_cast<std::uint16_t>(oi.audioSampleSize / oi.audioChannel * 8)};
        plan.totalSamples = static_cast<std::uint32_t>(oi.audioSampleCount);
        plan.blockAlign = AudioBlockAlign(*plan.streams.audio);
    }
    if (!StreamsAreValid(plan.streams)) return std::nullopt;
    return plan;
}

class JobRunner {
public:
    JobRunner(const AviOutputRequest& oi, const JobPlan& plan, VideoChoice choice, AviWriter& writer)
        : _oi(oi), _plan(plan), _choice(choice), _writer(writer) {}

    bool Run() {
        const bool hasVideo = _plan.streams.video.has_value();
        std::optional<AudioPacer> pacer;
        if (hasVideo && _plan.streams.audio) {
            pacer.emplace(_plan.streams.audio->sampleRate, _plan.streams.video->rate, _plan.streams.video->scale,
                          _plan.totalSamples);
        }
        for (std::uint32_t frame = 0; frame < _plan.frames; ++frame) {
            if (Aborted()) return false;
            if (!WriteFrame(frame)) return false;
            if (pacer && !PullAudioUntil(pacer->NextFrameEnd())) return false;
            Progress(frame + 1, _plan.frames);
        }
        // Audio that plays after the last frame, or all of it in an
        // audio-only job, in blocks of one second.
        while (_plan.streams.audio && _audioAt < _plan.totalSamples && !_audioEnded) {
            if (Aborted()) return false;
            const std::uint32_t block = std::min(_plan.streams.audio->sampleRate, _plan.totalSamples - _audioAt);
            if (!PullAudioUntil(_audioAt + block)) return false;
            if (!hasVideo) Progress(_audioAt, _plan.totalSamples);
        }
        return Check(_writer.Finish());
    }

private:
    bool Aborted() const {
        if (_oi.isAbort == nullptr || !_oi.isAbort()) return false;
        Report("the job was aborted");
        return true;
    }

    void Progress(std::uint32_t now, std::uint32_t total) const {
        // The answer only says whether the host could show the progress;
        // stopping is the abort query's business.
        if (_oi.restTimeDisp != nullptr) _oi.restTimeDisp(static_cast<int>(now), static_cast<int>(total));
    }

    bool WriteFrame(std::uint32_t frame) {
        const int n = static_cast<int>(frame);
        // Uncompressed bottom-up BGR is what the plain callback delivers;
        // YUY2 is asked for by FOURCC.
        const void* pixels = _choice == VideoChoice::Yuy2 ? _oi.getVideoEx(n, kYuy2FourCC) : _oi.getVideo(n);
        if (pixels == nullptr) {
            Report("the host delivered no frame");
            return false;
        }
        // The first frame is always a key frame: readers that follow the
        // index start playing at one.
        const bool keyFrame = frame == 0 || (_oi.getFlag != nullptr && (_oi.getFlag(n) & kFrameFlagKeyFrame) != 0);
        const auto* bytes = static_cast<const std::uint8_t*>(pixels);
        return Check(_writer.AddVideoFrame({bytes, static_cast<std::size_t>(_plan.frameBytes)}, keyFrame));
    }

    // Pulls audio until `end` in as many requests as the host needs. A
    // request that yields nothing means the host has no more audio; the
    // file then ends its audio there.
    bool PullAudioUntil(std::uint32_t end) {
        while (_audioAt < end && !_audioEnded) {
            // At most one second per request, so that a slow frame rate
            // never makes the host hand over a huge block at once.
            const std::uint32_t wanted = std::min(end - _audioAt, _plan.streams.audio->sampleRate);
            int readed = 0;
            const void* samples = _oi.getAudio(static_cast<int>(_audioAt), static_cast<int>(wanted), &readed);
            if (samples == nullptr || readed <= 0) {
                _audioEnded = true;
                break;
            }
            // More than was asked for would run the audio ahead of the
            // pictures; the surplus is not trusted.
            const std::uint32_t got = std::min(static_cast<std::uint32_t>(readed), wanted);
            const auto* bytes = static_cast<const std::uint8_t*>(samples);
            if (!Check(_writer.AddAudio({bytes, std::size_t{got} * _plan.blockAlign}))) return false;
            _audioAt += got;
        }
        return true;
    }

    static bool Check(AviStatus status) {
        if (status == AviStatus::Ok) return true;
        Report(Describe(status));
        return false;
    }

    const AviOutputRequest& _oi;
    const JobPlan& _plan;
    VideoChoice _choice;
    AviWriter& _writer;
    std::uint32_t _audioAt = 0;
    bool _audioEnded = false;
};

}  // namespace

bool RunAviOutputJob(const AviOutputRequest& info, const AviOutputConfig& config) {
    const std::optional<JobPlan> plan = PlanJob(info, config.video);
    if (!plan) {
        Report("the job's video or audio format cannot be written as an uncompressed AVI");
        return false;
    }
    std::unique_ptr<Win32FileSink> file = Win32FileSink::Create(info.savePath);
    if (!file) {
        Report("the output file cannot be created");
        return false;
    }
    AviWriter writer(*file, plan->streams);
    if (writer.Start() != AviStatus::Ok) {
        Report("the AVI headers cannot be written");
        return false;
    }
    if (!JobRunner(info, *plan, config.video, writer).Run()) return false;
    if (!file->Commit()) {
        Report("the finished file cannot be moved to its name");
        return false;
    }
    return true;
}

}  // namespace kestrom::examples::avi_output
