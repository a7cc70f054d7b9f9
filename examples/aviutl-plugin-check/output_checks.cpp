/*
 * Drives an output plug-in through its table, its configuration and three synthetic jobs, and
 * reports each step as a check. OutputChecks runs the steps in order, because the table step
 * supplies the output types and the file extension that the jobs use. The jobs are served by
 * SyntheticJob, which makes up the pictures and sound on request and records what was asked. The
 * plug-in is loaded on first use and dropped after a crash or a hang, so that the next use loads
 * it anew. A load that does not pass ends the run.
 */
#include "output_checks.hpp"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "../common/plugin_generation.hpp"
#include "guarded_check.hpp"
#include "output_file_probe.hpp"
#include "text_checks.hpp"

namespace plugin_check {

using namespace kestrom::aviutl::plugins;

namespace {

constexpr std::int32_t kJobWidth = 66;  // an odd number of pixel pairs, rows padded
constexpr std::int32_t kJobHeight = 50;
constexpr std::int32_t kJobFrames = 30;
constexpr std::int32_t kJobRate = 30;
constexpr std::int32_t kJobAudioRate = 48000;
// 48000 x 30 / 30 = 48000 samples, one second like the video. The product is formed first and
// stays well within 32 bits.
constexpr std::int32_t kJobSamples = kJobAudioRate * kJobFrames / kJobRate;

// A synthetic job: moving BGR frames and a saw tooth, every request recorded.
// Each callback kicks the watchdog, so that a long job of a slow plug-in is
// not taken for a hang while a plug-in that stops calling back is.
class SyntheticJob : public IOutputInfo {
public:
    SyntheticJob(std::wstring path, OutputFlags types, Watchdog& watchdog)
        : _path(std::move(path)), _types(types), _watchdog(watchdog) {}

    // From which frame request on the abort query answers true (-1: never).
    std::int32_t abortAfterFrames = -1;

    // Counts the frames served, not the different ones: a frame asked for twice counts twice, and
    // one outside the job is not counted.
    std::int32_t framesAsked = 0;
    // Starts to count at the first abort query answered with true, not when the frame limit is
    // reached, since the plug-in cannot know of the abort before it asks.
    std::int32_t framesAskedAfterAbort = 0;
    std::vector<std::string> wrongRequests;
    std::int32_t progressCalls = 0;
    // Starts below 0, so that a first progress of frame 0 is not taken for a step backwards.
    std::int32_t lastProgress = -1;
    bool progressBackwards = false;
    bool progressPastTotal = false;
    std::int64_t samplesAsked = 0;
    bool abortAnswered = false;

    OutputFlags OutputTypes() const override { return _types; }
    std::int32_t OutputImageWidth() const override { return kJobWidth; }
    std::int32_t OutputImageHeight() const override { return kJobHeight; }
    std::int32_t OutputImageFrameRateBase() const override { return kJobRate; }
    std::int32_t OutputImageFrameRateScale() const override { return 1; }
    std::int32_t OutputImageFrameCount() const override { return kJobFrames; }
    // Counts the row padding: 66 x 3 = 198 bytes round up to a stride of 200, and 50 rows make
    // 10000.
    std::int32_t OutputImageFrameSize() const override { return Stride() * kJobHeight; }
    std::int32_t OutputAudioSampleRate() const override { return kJobAudioRate; }
    std::int32_t OutputAudioChannel() const override { return 2; }
    std::int32_t OutputAudioSampleCount() const override { return kJobSamples; }
    // Bytes of one sample of both channels, 2 x 16 bits. GetOutputAudio builds its buffer on the
    // same 4.
    std::int32_t OutputAudioSampleSize() const override { return 4; }
    std::optional<std::wstring> OutputFilePath() const override { return _path; }
    bool IsOutputAborted() override {
        _watchdog.Kick();
        // With a limit of 15 the answer turns true once frames 0 to 14 have been served. Only
        // picture requests move the count; audio requests do not. `abortAnswered` is never taken
        // back, and GetOutputImage reads it to count the frames that follow.
        const bool aborted = abortAfterFrames >= 0 && framesAsked >= abortAfterFrames;
        abortAnswered = abortAnswered || aborted;
        return aborted;
    }
    std::span<const std::uint8_t> GetOutputImage(std::int32_t frame) override {
        _watchdog.Kick();
        // A frame outside the job is noted and answered with an empty span, before the counters
        // are touched, so that `framesAsked` holds real frames only.
        if (frame < 0 || frame >= kJobFrames) {
            Wrong("frame " + std::to_string(frame) + " of " + std::to_string(kJobFrames) + " asked for");
            return {};
        }
        ++framesAsked;
        if (abortAnswered) ++framesAskedAfterAbort;
        // One buffer serves all frames, so a returned span holds its picture only until the next
        // request. The two padding bytes of a row are never written and keep the zero that resize
        // gave them.
        _frame.resize(static_cast<std::size_t>(OutputImageFrameSize()));
        for (std::int32_t y = 0; y < kJobHeight; ++y) {
            for (std::int32_t x = 0; x < kJobWidth; ++x) {
                std::uint8_t* p = _frame.data() + static_cast<std::size_t>(y) * Stride() + x * 3;
                // Blue and red rise by 8 a frame, so neighbouring frames differ in each pixel;
                // values past 255 wrap.
                p[0] = static_cast<std::uint8_t>(x * 3 + frame * 8);
                p[1] = static_cast<std::uint8_t>(y * 5);
                p[2] = static_cast<std::uint8_t>(frame * 8);
            }
        }
        return _frame;
    }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t start, std::int32_t length) override {
        _watchdog.Kick();
        // Added in 64 bits, because a start and a length near the 32-bit limit would overflow
        // before the comparison.
        if (start < 0 || length <= 0 || start + static_cast<std::int64_t>(length) > kJobSamples) {
            Wrong("audio " + std::to_string(start) + " + " + std::to_string(length) + " of " +
                  std::to_string(kJobSamples) + " samples asked for");
            // A request that begins inside the job but runs past its end is noted as wrong and
            // still served as far as there is sound: 47000 + 2000 gives the last 1000 samples.
            // Others get an empty span.
            if (start < 0 || length <= 0 || start >= kJobSamples) return {};
            length = kJobSamples - start;
        }
        samplesAsked += length;
        _audio.resize(static_cast<std::size_t>(length) * 4);
        for (std::int32_t i = 0; i < length; ++i) {
            // Computed from the sample's place in the whole job, so that the wave is the same
            // whatever block sizes the plug-in asks for. Both channels get the same value, low
            // byte first.
            const auto v = static_cast<std::int16_t>(((start + i) * 29 % 2000 - 1000) * 8);
            for (int c = 0; c < 2; ++c) {
                _audio[static_cast<std::size_t>(i) * 4 + c * 2] = static_cast<std::uint8_t>(v);
                _audio[static_cast<std::size_t>(i) * 4 + c * 2 + 1] =
                    static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
            }
        }
        return _audio;
    }
    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t frame) override {
        _watchdog.Kick();
        // A wrong frame number is only noted; the answer stays the same, as each frame of the job
        // can be a key frame.
        if (frame < 0 || frame >= kJobFrames) Wrong("the flags of frame " + std::to_string(frame) + " asked for");
        return OutputVideoFrameFlags::KeyFrame;
    }
    // The returned function holds a pointer to this job and must not be called after the job is
    // gone. The getter is const while the function has to record, hence the const_cast; it is
    // valid because the jobs are created as non-const objects.
    FrameProgressDelegate FrameProgress() const override {
        return [this](std::int32_t frames, std::int32_t total) {
            _watchdog.Kick();
            auto* self = const_cast<SyntheticJob*>(this);
            ++self->progressCalls;
            if (frames < self->lastProgress) self->progressBackwards = true;
            // The plug-in must report the job's own total: 30 of 30 is right, while 31 of 30 and
            // 10 of 60 both set the flag.
            if (frames > total || total != kJobFrames) self->progressPastTotal = true;
            self->lastProgress = frames;
            return true;
        };
    }
    // The host's progress function stays in place, since a replacement would take the recording
    // away; the preview setter ignores its argument likewise.
    void FrameProgress(FrameProgressDelegate) override {}
    UpdatePreviewDelegate UpdatePreview() const override {
        return [this] {
            _watchdog.Kick();
            return true;
        };
    }
    void UpdatePreview(UpdatePreviewDelegate) override {}

private:
    static std::int32_t Stride() { return (kJobWidth * 3 + 3) & ~3; }
    void Wrong(std::string what) {
        // Keeps the first four, so that a plug-in that goes wrong on each frame does not flood the
        // report. One entry is enough to fail the job check.
        if (wrongRequests.size() < 4) wrongRequests.push_back(std::move(what));
    }

    std::wstring _path;
    OutputFlags _types;
    Watchdog& _watchdog;
    std::vector<std::uint8_t> _frame, _audio;
};

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The extension of the file filter's first pattern ("*.avi" gives ".avi").
std::wstring ExtensionFrom(const std::wstring& filter) {
    const std::size_t bar = filter.find(L'|');
    if (bar == std::wstring::npos) return L".out";
    // Takes the text between the first bar and the next bar or semicolon:
    // "AVI|*.avi;*.mp4|All|*.*" gives "*.avi". With no further separator the count is huge, and
    // substr stops at the end of the text.
    std::wstring pattern = filter.substr(bar + 1, filter.find_first_of(L"|;", bar + 1) - bar - 1);
    const std::size_t dot = pattern.rfind(L'.');
    // A pattern without a dot, or with a star after it as in "*.*", names no extension, and the
    // job's file is then called .out.
    if (dot == std::wstring::npos || pattern.find(L'*', dot) != std::wstring::npos) return L".out";
    return Lower(pattern.substr(dot));
}

class OutputChecks {
public:
    OutputChecks(const CheckOptions& options, CheckReport& report) : _options(options), _report(report) {}

    // The table comes first: it shows whether the plug-in loads at all, and sets the types and the
    // extension for the jobs.
    void Run() {
        if (!CheckTable()) return;
        CheckConfig();
        CheckJob();
        CheckAbort();
        CheckMissingFolder();
    }

private:
    // Loads the plug-in when there is none, either at the start or after a check dropped it.
    // Within a check the running watchdog is given the longer load limit first and is kicked
    // afterwards, so that the call that follows has its full time again.
    OutputPlugin& Plugin() {
        if (!_plugin) {
            if (_watchdog) _watchdog->Allow(LoadLimit(_options));
            auto plugin = std::make_unique<OutputPlugin>(std::filesystem::path(_options.pluginPath),
                                                         HostOptionsFor(_options));
            // Taken only to store the pointer, not during the load: the callback in Check wants
            // the same lock and would otherwise wait for a load that hangs.
            std::lock_guard lock(_mutex);
            _plugin = std::move(plugin);
            if (_watchdog) _watchdog->Kick();
        }
        return *_plugin;
    }

    // Runs one body under a watchdog and adds its result to the report. The first function passed
    // to RunCheck disposes of the plug-in but leaves the object in place, since the body may still
    // be inside a call on it; the object itself is dropped below, once RunCheck has returned.
    Outcome Check(const std::string& group, const std::string& name, const std::function<Verdict(Watchdog&)>& body) {
        const Outcome outcome = RunCheck(_report, group, name, _options.callTimeoutMilliseconds, [this] {
            std::lock_guard lock(_mutex);
            if (_plugin) _plugin->Dispose();
        }, [&](Watchdog& watchdog) {
            _watchdog = &watchdog;
            Verdict verdict = body(watchdog);
            _watchdog = nullptr;
            return verdict;
        });
        // Cleared again because a body that throws skips the line above, and Plugin must not use
        // the watchdog of a check that is over.
        _watchdog = nullptr;
        if (outcome == Outcome::Crash || outcome == Outcome::Hang) {
            std::lock_guard lock(_mutex);
            // After a crash or a hang the loaded plug-in is of no more use; with the pointer
            // empty, the next call of Plugin loads it afresh.
            _plugin.reset();
        }
        return outcome;
    }

    bool CheckTable() {
        const bool firstGeneration = examples::PluginGeneration(_options.pluginPath).rfind(L"first", 0) == 0;
        const Outcome loaded = Check("table", "load", [&](Watchdog&) {
            OutputPlugin& plugin = Plugin();
            return Passed(Utf8(examples::PluginGeneration(_options.pluginPath)) + " generation, " +
                          Utf8(plugin.PluginFileName()));
        });
        // Without a loaded plug-in there is nothing to ask, so the run ends here. The later
        // findings about the table do not stop it.
        if (loaded != Outcome::Pass) return false;
        OutputPlugin& plugin = Plugin();
        Check("table", "name", [&](Watchdog&) { return CheckText(plugin.PluginName(), "name", true); });
        Check("table", "information", [&](Watchdog&) {
            return CheckText(plugin.PluginInfo(), "information text", firstGeneration);
        });
        Check("table", "file filter", [&](Watchdog&) { return CheckFileFilter(plugin.FileFilter(), true); });
        Check("table", "flags", [&](Watchdog&) {
            const OutputFlags types = plugin.OutputTypes();
            // Kept for the jobs, which announce just what the plug-in says it takes. If this check
            // does not get here, the default of video and audio stays.
            _types = types;
            std::string seen;
            if (HasFlag(types, OutputFlags::Video)) seen += "video ";
            if (HasFlag(types, OutputFlags::Audio)) seen += "audio ";
            if (HasFlag(types, OutputFlags::StillImage)) seen += "still image ";
            if (HasFlag(types, OutputFlags::ProjectConfig)) seen += "project configuration ";
            if (seen.empty()) seen = "none (video and audio, as hosts read it) ";
            // Each part ends in a space, and the text is never empty here, so one character can be
            // taken off.
            seen.pop_back();
            return Passed(seen + (plugin.HasConfig() ? "; a configuration dialog (not shown)" : ""));
        });
        _extension = ExtensionFrom(plugin.FileFilter());
        return true;
    }

    void CheckConfig() {
        Check("configuration", "save and load round trip", [&](Watchdog&) {
            OutputPlugin& plugin = Plugin();
            const std::optional<std::wstring> before = plugin.ConfigText();
            if (!plugin.SavePluginConfig()) return Failed("SavePluginConfig failed");
            if (!plugin.LoadPluginConfig()) return Failed("the configuration just saved was refused on load");
            const std::optional<std::wstring> after = plugin.ConfigText();
            // Compared as optionals, so that no text before and an empty text after count as a
            // change, although both are printed as "".
            if (before != after) {
                return Failed("the configuration text changed across a save and load: \"" + Utf8(before.value_or(L"")) +
                              "\" then \"" + Utf8(after.value_or(L"")) + "\"");
            }
            return Passed(before ? "configuration text \"" + Utf8(*before) + "\", the same after" : "no configuration text");
        });
        Check("configuration", "configuration text", [&](Watchdog&) {
            const std::optional<std::wstring> text = Plugin().ConfigText();
            if (!text) return Passed("none");
            return CheckText(*text, "configuration text", false);
        });
    }

    void CheckJob() {
        const auto path = std::filesystem::path(_options.workFolder) / (L"job" + _extension);
        std::error_code error;
        // A file left by an earlier run in the same folder would pass for this job's work. An
        // error, as when there is no such file, is of no interest.
        std::filesystem::remove(path, error);
        // Held outside the check because the progress check further down reads what the job
        // recorded. It is set before Execute, so that the records are there for a failed job too.
        std::unique_ptr<SyntheticJob> kept;
        bool result = false;
        const Outcome ran = Check("job", "a short synthetic job", [&](Watchdog& watchdog) {
            auto job = std::make_unique<SyntheticJob>(path.wstring(), _types, watchdog);
            SyntheticJob& ref = *job;
            kept = std::move(job);
            result = Plugin().Execute(&ref);
            if (!result) return Failed("the job returned false");
            // Looked at even though the job returned true: a plug-in can finish its file and still
            // have asked for frames or samples that the job does not have.
            if (!ref.wrongRequests.empty()) {
                std::string text;
                for (const auto& w : ref.wrongRequests) text += (text.empty() ? "" : "; ") + w;
                return Failed("requests outside the job: " + text);
            }
            return Passed(std::to_string(kJobWidth) + " x " + std::to_string(kJobHeight) + ", " +
                          std::to_string(kJobFrames) + " frames, " + std::to_string(kJobSamples) +
                          " samples; the plug-in asked for " + std::to_string(ref.framesAsked) + " frames and " +
                          std::to_string(ref.samplesAsked) + " samples");
        });
        // After a crash or a hang the file and the counters are those of a broken-off job, and
        // further findings would only repeat the first.
        if (ran == Outcome::Crash || ran == Outcome::Hang || !kept) return;
        Check("job", "the file written", [&](Watchdog&) {
            if (!result) return Skipped("the job failed");
            std::error_code e;
            if (!std::filesystem::exists(path, e)) return Failed("the job returned true but wrote no file");
            const auto size = std::filesystem::file_size(path, e);
            // file_size reports an error with a huge value and not with 0, so the error has to be
            // tested as well.
            if (e || size == 0) return Failed("the job returned true but the file is empty");
            return Passed(Utf8(path.filename().wstring()) + ", " + std::to_string(size) + " bytes");
        });
        Check("job", "frame and sample counts in the file", [&](Watchdog& watchdog) {
            if (!result) return Skipped("the job failed");
            if (_extension != L".avi" && _extension != L".wav") return Skipped("neither AVI nor WAV");
            std::error_code e;
            // Skipped and not failed, because the check before this one has already reported a
            // missing or empty file.
            if (!std::filesystem::exists(path, e) || std::filesystem::file_size(path, e) == 0) {
                return Skipped("no file");
            }
            std::string why;
            watchdog.Kick();
            std::string source = "ffprobe";
            auto counts = ProbeWithFfprobe(path.wstring(), _options.callTimeoutMilliseconds, why);
            // Only a reason that begins with "ffprobe could not" is held against the file. With
            // other reasons the chunks of the file are counted instead, and the result names both
            // the source and the reason.
            if (!counts && why.rfind("ffprobe could not", 0) == 0) return Failed(why);
            if (!counts) {
                source = "the file's RIFF chunks (" + why + ")";
                counts = CountRiffChunks(path.wstring(), why);
                if (!counts) return Failed("the file is no AVI or WAV file the checker can read: " + why);
            }
            // A type counts as wanted when its own flag is set or the other one's is not. Video
            // alone gives true and false, audio alone false and true, and no flags at all give
            // both.
            const bool video = HasFlag(_types, OutputFlags::Video) || !HasFlag(_types, OutputFlags::Audio);
            const bool audio = HasFlag(_types, OutputFlags::Audio) || !HasFlag(_types, OutputFlags::Video);
            const std::string seen =
                "frames " + (counts->frames ? std::to_string(*counts->frames) : std::string("none")) + ", samples " +
                (counts->samples ? std::to_string(*counts->samples) : std::string("none")) + ", by " + source;
            // `frames` is an optional, and an empty one is unequal to any number, so an AVI
            // without a readable frame count fails like one with 29 frames. A WAV file is spared
            // this test but not the one for samples.
            if (_extension == L".avi" && video && counts->frames != kJobFrames) {
                return Failed(seen + "; not the job's " + std::to_string(kJobFrames) + " frames");
            }
            if (audio && counts->samples != kJobSamples) {
                return Failed(seen + "; not the job's " + std::to_string(kJobSamples) + " samples");
            }
            return Passed(seen);
        });
        Check("job", "progress callbacks", [&](Watchdog&) {
            const SyntheticJob& job = *kept;
            if (job.progressBackwards) return Failed("the progress went backwards");
            if (job.progressPastTotal) return Failed("a progress past the frame count, or of another total");
            // Showing no progress is allowed; only wrong progress is a fault.
            if (job.progressCalls == 0) return Passed("none (the plug-in shows no progress)");
            return Passed(std::to_string(job.progressCalls) + " calls, the last at frame " +
                          std::to_string(job.lastProgress) + " of " + std::to_string(kJobFrames));
        });
    }

    void CheckAbort() {
        const auto path = std::filesystem::path(_options.workFolder) / (L"aborted" + _extension);
        Check("job", "abort in the middle", [&](Watchdog& watchdog) {
            SyntheticJob job(path.wstring(), _types, watchdog);
            // With 30 frames the query turns true after 15, when the plug-in is well under way but
            // has as much again still to do.
            job.abortAfterFrames = kJobFrames / 2;
            const bool result = Plugin().Execute(&job);
            if (!job.abortAnswered) {
                return Skipped("the plug-in never asked whether to abort (" + std::to_string(job.framesAsked) +
                               " frames asked for)");
            }
            // A frame or two in flight is no fault; the rest of the job is.
            if (job.framesAskedAfterAbort > 2) {
                return Failed("went on for " + std::to_string(job.framesAskedAfterAbort) +
                              " frames after the abort query answered yes");
            }
            // Either return value is accepted after an abort and is only reported. A plug-in that
            // asks before each frame stops after 15 frames here.
            return Passed(std::string("stopped after ") + std::to_string(job.framesAsked) + " frames, returned " +
                          (result ? "true" : "false"));
        });
    }

    void CheckMissingFolder() {
        const auto path = std::filesystem::path(_options.workFolder) / L"no such folder" / (L"job" + _extension);
        Check("job", "a job into a folder that does not exist", [&](Watchdog& watchdog) {
            SyntheticJob job(path.wstring(), _types, watchdog);
            const bool result = Plugin().Execute(&job);
            std::error_code e;
            // Both ways out are good, a false return or a file that is really there because the
            // plug-in made the folder. Only a success without a file is a fault.
            if (result && !std::filesystem::exists(path, e)) {
                return Failed("returned true for a file it could not write");
            }
            return Passed(result ? "wrote it (made the folder)" : "a clean failure (false)");
        });
    }

    const CheckOptions& _options;
    CheckReport& _report;
    // Guards `_plugin` where it is stored, disposed of or dropped, as the disposing function given
    // to RunCheck can meet the other two.
    std::mutex _mutex;
    std::unique_ptr<OutputPlugin> _plugin;
    Watchdog* _watchdog = nullptr;  // the running check's, so that a load gets the load limit
    OutputFlags _types = OutputFlags::Video | OutputFlags::Audio;
    std::wstring _extension = L".out";
};

}  // namespace

void CheckOutputPlugin(const CheckOptions& options, CheckReport& report) { OutputChecks(options, report).Run(); }

}  // namespace plugin_check
