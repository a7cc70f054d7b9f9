/*
 * Puts one input plug-in through a fixed series of checks: its table, opens that must be refused,
 * each media file's pictures and sound, repeated cycles with a look at the host's growth, and a
 * raw probe. The checks share one session that holds the plug-in object and remembers the open
 * file, so a check normally reads from the file an earlier one opened. A check that crashes or
 * hangs costs the session its object, and the next use loads a new one. Findings go into the
 * report as they arise; only a failed load ends the whole run.
 */
#include "input_checks.hpp"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "../common/plugin_generation.hpp"
#include "guarded_check.hpp"
#include "host_figures.hpp"
#include "raw_probe.hpp"
#include "text_checks.hpp"

namespace plugin_check {

using namespace kestrom::aviutl::plugins;

namespace {

constexpr std::int32_t kAudioBlock = 4800;  // 0.1 s at 48 kHz

// One plug-in object at a time, made anew after a check ended its host.
class InputSession {
public:
    explicit InputSession(const CheckOptions& options) : _options(options) {}

    // The watchdog of the running check, so that a load gets the load limit.
    Watchdog* watchdog = nullptr;

    InputPlugin& Plugin() {
        // The load runs before the lock is taken, so the lock covers just the hand-over of the
        // pointer and Stop() doesn't wait for a load. Allow() gives the load its longer limit, and
        // Kick() then puts the call limit back for whatever the check does next.
        if (!_plugin) {
            if (watchdog) watchdog->Allow(LoadLimit(_options));
            auto plugin = std::make_unique<InputPlugin>(std::filesystem::path(_options.pluginPath),
                                                        HostOptionsFor(_options));
            std::lock_guard lock(_mutex);
            _plugin = std::move(plugin);
            if (watchdog) watchdog->Kick();
        }
        return *_plugin;
    }
    // Opens `file` unless it is the open one.
    bool Open(const std::wstring& file) {
        // Fetched first because the object may have been dropped; then _open is empty as well, and
        // the file is opened again in the new host. With the same file still open, no call is made
        // to the plug-in.
        InputPlugin& plugin = Plugin();
        if (_open == file) return true;
        if (_open) plugin.CloseMediaFile();
        // Cleared before the open, so a failed open leaves no file marked as open and the next
        // Open() tries again.
        _open.reset();
        if (!plugin.OpenMediaFile(std::filesystem::path(file))) return false;
        _open = file;
        return true;
    }
    bool Close() {
        // Forgotten whatever the close returns, so the next Open() really opens the file. Without
        // a plug-in object the result is false.
        _open.reset();
        return _plugin ? _plugin->CloseMediaFile() : false;
    }
    // From the watchdog's thread.
    void Stop() {
        // The lock keeps Drop() from freeing the object during Dispose(). The object is only
        // disposed here, not freed, because the check it belongs to may still be inside a call on
        // it.
        std::lock_guard lock(_mutex);
        if (_plugin) _plugin->Dispose();
    }
    // The object and the name of its open file go together, so the next Plugin() starts a new host
    // and the next Open() opens there.
    void Drop() {
        std::lock_guard lock(_mutex);
        _plugin.reset();
        _open.reset();
    }

private:
    const CheckOptions& _options;
    // Taken to change _plugin and for the watchdog's use of it; Plugin() and Close() read the
    // pointer without it.
    std::mutex _mutex;
    std::unique_ptr<InputPlugin> _plugin;
    // Set by Open() alone. CheckOpens() and CheckCycles() open files on the plug-in directly, at
    // times when this is empty.
    std::optional<std::wstring> _open;
};

// Names at most eight frames, so a file without any pictures doesn't flood the report: twelve
// missing frames from 0 on give "0, 1, 2, 3, 4, 5, 6, 7, ... (12 in all)".
std::string List(const std::vector<std::int32_t>& frames) {
    std::string text;
    for (std::size_t i = 0; i < frames.size() && i < 8; ++i) text += (i ? ", " : "") + std::to_string(frames[i]);
    if (frames.size() > 8) text += ", ... (" + std::to_string(frames.size()) + " in all)";
    return text;
}

// An empty span counts as silent, which the read across the end relies on when a file has a single
// sample.
bool IsSilent(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Holds what passes from one check to the next: the session with its open file, and the kinds of
// media the table claims, which each file's description is compared with.
class InputChecks {
public:
    InputChecks(const CheckOptions& options, CheckReport& report)
        : _options(options), _report(report), _session(options) {}

    // Without a loaded table nothing else can run. The cycles use just the first media file, since
    // they repeat one file many times. The raw probe gets the options and not the session, and its
    // results are added last.
    void Run() {
        if (!CheckTable()) return;
        CheckOpens();
        for (const auto& media : _options.media) CheckMedia(media);
        if (!_options.media.empty()) CheckCycles(_options.media.front());
        for (const auto& result : RunRawProbe(_options)) _report.Add(result);
    }

private:
    // Ties a check to the session: the watchdog's stop ends the session's object, and while the
    // body runs the session knows the watchdog, so that a load inside the body can ask for the
    // load limit.
    Outcome Check(const std::string& group, const std::string& name, const std::function<Verdict(Watchdog&)>& body) {
        const Outcome outcome = RunCheck(_report, group, name, _options.callTimeoutMilliseconds,
                                         [this] { _session.Stop(); }, [&](Watchdog& watchdog) {
                                             _session.watchdog = &watchdog;
                                             Verdict verdict = body(watchdog);
                                             _session.watchdog = nullptr;
                                             return verdict;
                                         });
        // Needed again for a body that left by an exception and so skipped the reset above. The
        // watchdog belongs to this one check, and a later Plugin() call outside a check must not
        // reach it.
        _session.watchdog = nullptr;
        // Only these outcomes mean that the object was ended. After a Fail it is kept, along with
        // any open file.
        if (outcome == Outcome::Crash || outcome == Outcome::Hang) _session.Drop();
        return outcome;
    }

    bool CheckTable() {
        const bool firstGeneration = examples::PluginGeneration(_options.pluginPath).rfind(L"first", 0) == 0;
        // The first use of the session, so the load itself happens inside this check and under its
        // watchdog.
        const Outcome loaded = Check("table", "load", [&](Watchdog&) {
            InputPlugin& plugin = _session.Plugin();
            return Passed(Utf8(examples::PluginGeneration(_options.pluginPath)) + " generation, " +
                          Utf8(plugin.PluginFileName()));
        });
        if (loaded != Outcome::Pass) return false;
        InputPlugin& plugin = _session.Plugin();
        Check("table", "name", [&](Watchdog&) { return CheckText(plugin.PluginName(), "name", true); });
        Check("table", "information", [&](Watchdog&) {
            // The second generation's table may leave it out.
            return CheckText(plugin.PluginInfo(), "information text", firstGeneration);
        });
        Check("table", "file filter", [&](Watchdog&) { return CheckFileFilter(plugin.FileFilter(), true); });
        Check("table", "flags", [&](Watchdog&) {
            const InputFlags types = plugin.InputTypes();
            const bool video = HasFlag(types, InputFlags::Video);
            const bool audio = HasFlag(types, InputFlags::Audio);
            if (!video && !audio) return Failed("the table claims neither video nor audio");
            // Kept for Describe(). If this check fails, the default of both kinds stays, and
            // Describe() then finds no conflict with the table.
            _tableTypes = types;
            return Passed(std::string(video ? "video" : "") + (video && audio ? " and " : "") + (audio ? "audio" : "") +
                          (plugin.HasConfig() ? "; a configuration dialog (not shown)" : ""));
        });
        return true;
    }

    void CheckOpens() {
        Check("open", "a missing file", [&](Watchdog&) {
            const auto missing = std::filesystem::path(_options.workFolder) / L"no such file.avi";
            // Opened on the plug-in itself rather than through the session, so _open stays empty.
            // An open that succeeds has to be closed again before the next check.
            if (_session.Plugin().OpenMediaFile(missing)) {
                _session.Close();
                return Failed("the open of a file that does not exist succeeded");
            }
            return Passed("refused");
        });
        Check("open", "a non-media file", [&](Watchdog& watchdog) {
            const auto text = std::filesystem::path(_options.workFolder) / L"not media.avi";
            {
                std::ofstream out(text, std::ios::binary | std::ios::trunc);
                out << "This is a text file, not a media file.\r\n";
            }
            // Starts the limit anew, so that writing the file doesn't count against the plug-in's
            // call.
            watchdog.Kick();
            InputPlugin& plugin = _session.Plugin();
            if (plugin.OpenMediaFile(text)) {
                // Asked for before the close, while the file it describes is still open.
                const auto info = plugin.MediaFileInfo();
                _session.Close();
                return Failed("a text file named .avi opened as media (" +
                              std::to_string(info ? info->InputImageFrameCount() : 0) + " frames)");
            }
            return Passed("refused");
        });
    }

    // The order matters: the open and the description decide which reads are tried, the read in
    // order supplies the digests for the jumpy one, and the close comes after the audio reads, so
    // that the last check finds a closed file.
    void CheckMedia(const std::wstring& media) {
        const std::string group = FileNameOf(media);
        const Outcome opened = Check(group, "open", [&](Watchdog&) {
            if (!_session.Open(media)) return Failed("the plug-in did not open it");
            return Passed();
        });
        if (opened != Outcome::Pass) return;
        std::shared_ptr<const IInputInfo> info;
        Check(group, "description", [&](Watchdog&) { return Describe(info); });
        // Describe() hands the description over even when it finds something wrong in it, so the
        // reads are still tried; only a missing description ends the checks of this file.
        if (!info) return;
        const std::int32_t frames = info->InputImageFrameCount();
        // A claimed kind without any content gets no read checks. From here on, video means at
        // least one frame and audio at least one sample, which the index arithmetic below depends
        // on.
        const bool video = HasFlag(info->InputTypes(), InputMediaFlags::Video) && frames > 0;
        const bool audio = HasFlag(info->InputTypes(), InputMediaFlags::Audio) && info->InputAudioSampleCount() > 0;
        // Four bytes per pixel: 1920 x 1080 needs 8,294,400 bytes. The casts come before the
        // product, so it is worked out in size_t and not in 32 bits.
        const std::size_t frameBytes =
            static_cast<std::size_t>(info->InputImageWidth()) * static_cast<std::size_t>(info->InputImageHeight()) * 4;

        // One slot per frame, filled by the read in order. A slot stays empty if its frame gave no
        // picture or the check ended before reaching it.
        std::vector<std::optional<std::uint64_t>> digests(video ? static_cast<std::size_t>(frames) : 0);
        // Opens the file again if a former check lost the host, then kicks, so the read gets a
        // limit apart from the open's. A buffer longer than the picture is accepted and only the
        // picture's part digested; a shorter one counts as no picture.
        auto readFrame = [&](Watchdog& watchdog, std::int32_t frame) -> std::optional<std::uint64_t> {
            if (!_session.Open(media)) return std::nullopt;
            watchdog.Kick();
            const InputPlugin::Buffer buffer = _session.Plugin().ReadMediaFileImage(frame);
            if (!buffer || buffer->size() < frameBytes) return std::nullopt;
            return Digest(std::span(buffer->data(), frameBytes));
        };
        if (video) {
            Check(group, "every frame in order", [&](Watchdog& watchdog) {
                std::vector<std::int32_t> missing;
                for (std::int32_t f = 0; f < frames; ++f) {
                    digests[static_cast<std::size_t>(f)] = readFrame(watchdog, f);
                    // Goes on after a missing frame, so the report can name them all and later
                    // frames still get a digest.
                    if (!digests[static_cast<std::size_t>(f)]) missing.push_back(f);
                }
                if (!missing.empty()) return Failed("no picture for frame " + List(missing));
                return Passed(std::to_string(frames) + " frames");
            });
            Check(group, "frames in a jumpy order", [&](Watchdog& watchdog) {
                // Jumps to both ends, backwards and forwards, with some frames repeated. For 30
                // frames the order is 29, 0, 15, 10, 28, 1, 15, 20, 0, 29.
                const std::vector<std::int32_t> order = {frames - 1, 0,          frames / 2,     frames / 3, frames - 2,
                                                         1,          frames / 2, 2 * frames / 3, 0,          frames - 1};
                std::vector<std::int32_t> differ, missing;
                for (const std::int32_t f : order) {
                    // Very short files make some of these positions invalid: with one frame,
                    // frames - 2 is -1 and the fixed 1 is past the end.
                    if (f < 0 || f >= frames) continue;
                    const auto digest = readFrame(watchdog, f);
                    if (!digest) {
                        missing.push_back(f);
                    } else if (digests[static_cast<std::size_t>(f)] && digest != digests[static_cast<std::size_t>(f)]) {
                        differ.push_back(f);
                    }
                }
                if (!missing.empty()) return Failed("no picture for frame " + List(missing) + " out of order");
                if (!differ.empty()) return Failed("frame " + List(differ) + " differs from the same frame read in order");
                return Passed("the same pictures as in order");
            });
            Check(group, "the last frame", [&](Watchdog& watchdog) {
                if (!readFrame(watchdog, frames - 1)) return Failed("no picture for frame " + std::to_string(frames - 1));
                return Passed("frame " + std::to_string(frames - 1));
            });
            Check(group, "one past the last frame", [&](Watchdog& watchdog) {
                watchdog.Kick();
                // Either answer passes, and the detail records which one came. Only a crash, a
                // hang or an error in the call can give another outcome.
                const bool got = _session.Plugin().ReadMediaFileImage(frames) != nullptr;
                return Passed(std::string("the library never passes frame ") + std::to_string(frames) +
                              " (the frame count) to the plug-in; the read gives " + (got ? "a picture" : "null"));
            });
            Check(group, "the same frame twice", [&](Watchdog& watchdog) {
                // Frame 1, or frame 0 in a file of one frame.
                const std::int32_t f = std::min(frames - 1, 1);
                const auto first = readFrame(watchdog, f);
                const auto second = readFrame(watchdog, f);
                if (!first || !second) return Failed("no picture for frame " + std::to_string(f));
                if (first != second) return Failed("frame " + std::to_string(f) + " read twice gives two pictures");
                return Passed("frame " + std::to_string(f));
            });
        }
        if (audio) CheckAudio(group, media, info->InputAudioSampleCount());
        Check(group, "close", [&](Watchdog&) {
            // Does nothing while the file is still open; after a lost host it opens the file
            // again, so that there is something to close.
            _session.Open(media);
            if (!_session.Close()) return Failed("the close failed");
            return Passed();
        });
        Check(group, "a read after close", [&](Watchdog&) {
            // Goes to the plug-in directly, because readFrame() would open the file again. Just
            // the kinds the file has are tried, as null for a missing kind would prove nothing.
            InputPlugin& plugin = _session.Plugin();
            const bool picture = video && plugin.ReadMediaFileImage(0) != nullptr;
            const bool sound = audio && plugin.ReadMediaFileAudio(0, kAudioBlock) != nullptr;
            if (picture || sound) return Failed("a read after close delivered data");
            return Passed("null: the library does not call the plug-in for a closed file");
        });
    }

    // Gathers every problem before judging, so one failure lists them all together with the
    // figures seen. The description goes out through `info` for the later checks.
    Verdict Describe(std::shared_ptr<const IInputInfo>& info) {
        info = _session.Plugin().MediaFileInfo();
        if (!info) return Failed("no description after the open");
        const InputMediaFlags types = info->InputTypes();
        const bool video = HasFlag(types, InputMediaFlags::Video);
        const bool audio = HasFlag(types, InputMediaFlags::Audio);
        std::string seen;
        std::vector<std::string> wrong;
        if (!video && !audio) wrong.push_back("neither video nor audio");
        if (video && !HasFlag(_tableTypes, InputFlags::Video)) wrong.push_back("video from a plug-in whose table has no video");
        if (audio && !HasFlag(_tableTypes, InputFlags::Audio)) wrong.push_back("audio from a plug-in whose table has no audio");
        if (video) {
            // The rate is shown as the fraction the plug-in gave, without dividing: a base of
            // 30000 and a scale of 1001 read "30000/1001 fps".
            seen += std::to_string(info->InputImageWidth()) + " x " + std::to_string(info->InputImageHeight()) + ", " +
                    std::to_string(info->InputImageFrameRateBase()) + "/" +
                    std::to_string(info->InputImageFrameRateScale()) + " fps, " +
                    std::to_string(info->InputImageFrameCount()) + " frames";
            if (info->InputImageWidth() <= 0 || info->InputImageHeight() <= 0) wrong.push_back("a picture size of 0");
            if (info->InputImageFrameRateBase() <= 0 || info->InputImageFrameRateScale() <= 0) {
                wrong.push_back("a frame rate that is not positive");
            }
            if (info->InputImageFrameCount() <= 0) wrong.push_back("no frames");
        }
        if (audio) {
            seen += (seen.empty() ? "" : "; ") + std::to_string(info->InputAudioSampleCount()) + " samples at 48 kHz";
            if (info->InputAudioSampleCount() <= 0) wrong.push_back("no audio samples");
        }
        if (!wrong.empty()) {
            std::string text;
            for (const auto& w : wrong) text += (text.empty() ? "" : "; ") + w;
            return Failed(text + " (" + seen + ")");
        }
        return Passed(seen);
    }

    // Expects at least one sample, which CheckMedia() makes sure of, so the block below is never
    // empty.
    void CheckAudio(const std::string& group, const std::wstring& media, std::int32_t samples) {
        auto read = [&](Watchdog& watchdog, std::int32_t start, std::int32_t length) -> InputPlugin::Buffer {
            if (!_session.Open(media)) return nullptr;
            watchdog.Kick();
            return _session.Plugin().ReadMediaFileAudio(start, length);
        };
        // Four bytes per sample: a block of 4800 needs 19,200 bytes. A longer buffer will do; null
        // or a shorter one won't.
        auto whole = [](const InputPlugin::Buffer& buffer, std::int32_t length) {
            return buffer && buffer->size() >= static_cast<std::size_t>(length) * 4;
        };
        // Cut to the file's length, so the reads at the start and at the end stay inside it: a
        // file of 1000 samples is read in a block of 1000.
        const std::int32_t block = std::min(kAudioBlock, samples);
        Check(group, "audio at the start", [&](Watchdog& watchdog) {
            if (!whole(read(watchdog, 0, block), block)) return Failed("no audio for samples 0 to " + std::to_string(block));
            return Passed(std::to_string(block) + " samples");
        });
        Check(group, "audio at the end", [&](Watchdog& watchdog) {
            const std::int32_t start = samples - block;
            if (!whole(read(watchdog, start, block), block)) {
                return Failed("no audio for the last " + std::to_string(block) + " samples");
            }
            return Passed("samples " + std::to_string(start) + " to " + std::to_string(samples));
        });
        Check(group, "audio past the end", [&](Watchdog& watchdog) {
            // Straddling the end: the plug-in delivers fewer samples than
            // asked for, and the rest must be silence.
            const std::int32_t half = std::max(1, block / 2);
            // With 100,000 samples and a block of 4800, half is 2400: the read covers 97,600 to
            // 102,400, and the bytes from 9600 on must be zero. With a single sample, half is 1
            // and no part is left past the end. Null is accepted too, but a buffer shorter than
            // the block is not.
            const InputPlugin::Buffer straddling = read(watchdog, samples - half, block);
            std::string seen = "across the end: ";
            if (!straddling) {
                seen += "null";
            } else if (straddling->size() < static_cast<std::size_t>(block) * 4) {
                return Failed("a read across the end gave " + std::to_string(straddling->size()) + " bytes, not " +
                              std::to_string(block * 4));
            } else if (!IsSilent(std::span(straddling->data() + static_cast<std::size_t>(half) * 4,
                                           static_cast<std::size_t>(block - half) * 4))) {
                return Failed("the samples past the end are not silence");
            } else {
                seen += "the part past the end is silence";
            }
            const InputPlugin::Buffer past = read(watchdog, samples, block);
            seen += "; wholly past the end: ";
            if (!past) {
                seen += "null";
            } else if (!IsSilent(std::span(past->data(), std::min<std::size_t>(past->size(), block * 4)))) {
                return Failed("a read wholly past the end gave sound");
            } else {
                seen += "silence";
            }
            return Passed(seen);
        });
        Check(group, "short audio reads", [&](Watchdog& watchdog) {
            for (const std::int32_t length : {1, 2, 3, 7, 441}) {
                // A third of the way in, moved back if the read would cross the end: in 500
                // samples a read of 441 starts at 59, not 166. A file shorter than the read starts
                // at 0.
                const std::int32_t start = std::max(0, std::min(samples - length, samples / 3));
                if (!whole(read(watchdog, start, length), length)) {
                    return Failed("no audio for " + std::to_string(length) + " samples at " + std::to_string(start));
                }
            }
            return Passed("1, 2, 3, 7 and 441 samples");
        });
        Check(group, "the same audio twice", [&](Watchdog& watchdog) {
            // A block around the middle: 100,000 samples give 47,600 to 52,400.
            const std::int32_t start = std::max(0, samples / 2 - block / 2);
            const InputPlugin::Buffer first = read(watchdog, start, block);
            if (!whole(first, block)) return Failed("no audio at " + std::to_string(start));
            const std::uint64_t digest = Digest(std::span(first->data(), static_cast<std::size_t>(block) * 4));
            // Moves the plug-in to another place in between, so the second read isn't a mere
            // repeat of the last one. The result is not looked at.
            read(watchdog, 0, block);
            const InputPlugin::Buffer second = read(watchdog, start, block);
            if (!whole(second, block)) return Failed("no audio at " + std::to_string(start) + " the second time");
            if (Digest(std::span(second->data(), static_cast<std::size_t>(block) * 4)) != digest) {
                return Failed("samples " + std::to_string(start) + " to " + std::to_string(start + block) +
                              " read twice differ");
            }
            return Passed("samples " + std::to_string(start) + " to " + std::to_string(start + block));
        });
    }

    void CheckCycles(const std::wstring& media) {
        const std::string group = "cycles";
        const int cycles = std::max(1, _options.cycles);
        // A tenth of the cycles, from 1 to 10, is left out of the growth, since the first ones may
        // fill caches: 100 cycles count from the 10th, 20 from the 2nd, 5 from the 1st.
        const int warmUp = std::min(10, std::max(1, cycles / 10));
        std::optional<HostFigures> before, after;
        // Starts from a new object, so the host measured has done nothing but these cycles and is
        // the newest one.
        _session.Drop();
        const Outcome ran = Check(group, std::to_string(cycles) + " open/read/close cycles", [&](Watchdog& watchdog) {
            for (int cycle = 1; cycle <= cycles; ++cycle) {
                // Each step is kicked for itself, so the limit applies to single calls and not to
                // the cycles as a whole.
                watchdog.Kick();
                InputPlugin& plugin = _session.Plugin();
                if (!plugin.OpenMediaFile(std::filesystem::path(media))) {
                    return Failed("open " + std::to_string(cycle) + " failed");
                }
                const auto info = plugin.MediaFileInfo();
                watchdog.Kick();
                if (info && HasFlag(info->InputTypes(), InputMediaFlags::Video) && !plugin.ReadMediaFileImage(0)) {
                    return Failed("no picture in cycle " + std::to_string(cycle));
                }
                watchdog.Kick();
                if (info && HasFlag(info->InputTypes(), InputMediaFlags::Audio) &&
                    !plugin.ReadMediaFileAudio(0, std::min(kAudioBlock, std::max(1, info->InputAudioSampleCount())))) {
                    return Failed("no audio in cycle " + std::to_string(cycle));
                }
                watchdog.Kick();
                if (!plugin.CloseMediaFile()) return Failed("close " + std::to_string(cycle) + " failed");
                // Taken after the close, like the figures after the last cycle, so both show the
                // host without an open file and the difference is what the cycles left behind.
                if (cycle == warmUp) before = MeasureNewestHost();
            }
            after = MeasureNewestHost();
            return Passed();
        });
        // An early end leaves no figures after the last cycle to compare.
        if (ran != Outcome::Pass) return;
        const int counted = cycles - warmUp;
        // Compares one figure before and after and adds the result straight to the report; no call
        // into the plug-in is left to guard.
        auto figure = [&](const char* name, auto pick, double allowedPerCycle, double allowedInAll, const char* unit,
                          double scale) {
            CheckResult result;
            result.group = group;
            result.name = std::string("host ") + name;
            const auto first = before ? pick(*before) : std::nullopt;
            const auto last = after ? pick(*after) : std::nullopt;
            // A single cycle is all warm-up, so `counted` is 0 and a growth per cycle would divide
            // by it.
            if (!first || !last || counted <= 0) {
                result.outcome = Outcome::Skip;
                result.detail = "not measurable here";
                _report.Add(result);
                return;
            }
            // Subtracted as doubles because the counts are unsigned: a host that gave something
            // back must show a negative growth, not a huge one.
            const double growth = (static_cast<double>(*last) - static_cast<double>(*first)) / scale;
            const double perCycle = growth / counted;
            char text[200];
            std::snprintf(text, sizeof text, "%.0f%s after cycle %d, %.0f%s after cycle %d: %+.1f%s per cycle",
                          static_cast<double>(*first) / scale, unit, warmUp, static_cast<double>(*last) / scale, unit,
                          cycles, perCycle, unit);
            result.detail = text;
            // Both limits must be reached. For handles over 100 cycles, 90 of them counted, a
            // growth of 45 is 0.5 per cycle and fails; over 20 cycles a growth of 9 is also 0.5
            // per cycle but stays under 10 in all and passes.
            const bool leak = perCycle >= allowedPerCycle && growth >= allowedInAll;
            result.outcome = leak ? Outcome::Fail : Outcome::Pass;
            if (leak) result.detail = "a leak per cycle: " + result.detail;
            _report.Add(result);
        };
        using Count = std::optional<std::uint64_t>;
        // Count gives the three figures one type, as threads and handles are 32-bit and memory is
        // 64-bit; an empty figure stays empty and leads to a skip.
        figure("threads", [](const HostFigures& f) { return f.threads ? Count(*f.threads) : Count(); }, 0.2, 3, "", 1);
        figure("handles", [](const HostFigures& f) { return f.handles ? Count(*f.handles) : Count(); }, 0.5, 10, "", 1);
        // The scale turns bytes into KiB, the unit of both limits. With 90 cycles counted, 16 KiB
        // per cycle makes only 1440 in all, so it takes about 23 KiB per cycle to reach 2048.
        figure("committed memory", [](const HostFigures& f) { return f.committedBytes ? Count(*f.committedBytes) : Count(); },
               16, 2048, " KiB", 1024);
    }

    const CheckOptions& _options;
    CheckReport& _report;
    InputSession _session;
    InputFlags _tableTypes = InputFlags::Video | InputFlags::Audio;
};

}  // namespace

// The session lives as long as this call, so the plug-in object still held at the end is released
// on return.
void CheckInputPlugin(const CheckOptions& options, CheckReport& report) { InputChecks(options, report).Run(); }

}  // namespace plugin_check
