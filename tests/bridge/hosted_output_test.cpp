// OutputPlugin through host processes: a job of the scripted output plug-in
// writes the same report through a host as in process (frames in every
// format the generation has, one per job or another at every frame, asked
// for once or twice, flags, audio, progress, preview, the abort state); the
// caller's own error inside a callback comes back as itself, both with and
// without read-ahead on the caller's side; a plug-in that
// crashes or exits in outputFunc or after a callback ends only its host; a
// job silent for longer than the answer limit ends as in process, one whose
// host stops beating is ended; a
// hanging job ends with Dispose from another thread; the dialog and the
// settings steps work across the boundary with the file on the caller's
// side; 16 jobs through their own hosts at once leave memory and handles
// flat in every process.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_targets.hpp"
#include "bridge/dispose_during_job.hpp"
#include "bridge/host_processes.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "pixels/bgr_to_bottom_up.hpp"
#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_pa64.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"
#include "platform/kernel_handle.hpp"
#include "robust_support/process_resources.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
namespace kt = kestrom::aviutl::plugins::testing;

constexpr int kWidth = 63, kHeight = 47, kFrames = 6;
constexpr std::int32_t kStride = ((kWidth * 3) + 3) / 4 * 4;

std::vector<std::uint8_t> Frame(int frame) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kStride) * kHeight);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 5 + frame * 29 + (i >> 7));
    return bytes;
}
std::vector<std::uint8_t> Audio(int start, int length) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length) * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 3 + start);
    return bytes;
}

// A job of six frames with audio; it can fail or abort at a frame.
class Job : public IOutputInfo {
public:
    explicit Job(std::wstring path) : _path(std::move(path)) {}
    int throwAt = -1;
    int abortFrom = -1;
    std::vector<std::string> calls;

    OutputFlags OutputTypes() const override { return OutputFlags::Video | OutputFlags::Audio; }
    std::int32_t OutputImageWidth() const override { return kWidth; }
    std::int32_t OutputImageHeight() const override { return kHeight; }
    std::int32_t OutputImageFrameRateBase() const override { return 30; }
    std::int32_t OutputImageFrameRateScale() const override { return 1; }
    std::int32_t OutputImageFrameCount() const override { return kFrames; }
    std::int32_t OutputImageFrameSize() const override { return kStride * kHeight; }
    std::int32_t OutputAudioSampleRate() const override { return 48000; }
    std::int32_t OutputAudioChannel() const override { return 2; }
    std::int32_t OutputAudioSampleCount() const override { return kFrames * 1600; }
    std::int32_t OutputAudioSampleSize() const override { return 4; }
    std::optional<std::wstring> OutputFilePath() const override { return _path; }
    bool IsOutputAborted() override { return abortFrom >= 0 && _lastFrame >= abortFrom; }
    std::span<const std::uint8_t> GetOutputImage(std::int32_t frame) override {
        calls.push_back("image " + std::to_string(frame));
        if (frame == throwAt) throw std::out_of_range("the caller's own failure");
        _lastFrame = frame;
        _frame = Frame(frame);
        return _frame;
    }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t start, std::int32_t length) override {
        calls.push_back("audio " + std::to_string(start) + " " + std::to_string(length));
        _audio = Audio(start, length);
        return _audio;
    }
    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t frame) override {
        calls.push_back("flags " + std::to_string(frame));
        return frame % 3 == 0 ? OutputVideoFrameFlags::KeyFrame : OutputVideoFrameFlags::None;
    }
    FrameProgressDelegate FrameProgress() const override { return _progress; }
    void FrameProgress(FrameProgressDelegate callback) override { _progress = std::move(callback); }
    UpdatePreviewDelegate UpdatePreview() const override { return _preview; }
    void UpdatePreview(UpdatePreviewDelegate callback) override { _preview = std::move(callback); }

private:
    std::wstring _path;
    int _lastFrame = -1;
    std::vector<std::uint8_t> _frame;
    std::vector<std::uint8_t> _audio;
    FrameProgressDelegate _progress = [this](std::int32_t now, std::int32_t total) {
        calls.push_back("progress " + std::to_string(now) + " " + std::to_string(total));
        return true;
    };
    UpdatePreviewDelegate _preview;  // not set: the plug-in hears true
};

std::string ReadText(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Checksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t hash = 2166136261u;
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    return hash;
}

// Frame `f` as the scripted plug-in asks for it in format `format` (bgr,
// yuy2, yc48, pa64, hf64), converted by the reference kernels.
std::vector<std::uint8_t> PackedFrame(int f, const std::string& format) {
    const std::vector<std::uint8_t> frame = Frame(f);
    std::vector<std::uint8_t> packed;
    bool converted = false;
    if (format == "bgr") {
        // The plug-in gets a DIB: bottom row first.
        packed.resize(frame.size());
        converted = kernels::BgrToBottomUpBgrReference(frame, packed, kWidth, kHeight);
    } else if (format == "yuy2") {
        packed.resize(static_cast<std::size_t>((kWidth + 1) / 2 * 4) * kHeight);
        converted = kernels::BgrToYuy2Reference(frame, packed, kWidth, kHeight, kernels::Yuy2Range::Full,
                                                kernels::Yuy2Chroma::Left);
    } else if (format == "yc48") {
        packed.resize(static_cast<std::size_t>(kWidth) * 6 * kHeight);
        converted = kernels::BgrToYc48Reference(frame, packed, kWidth, kHeight);
    } else {
        packed.resize(static_cast<std::size_t>(kWidth) * 8 * kHeight);
        converted = format == "pa64" ? kernels::BgrToPa64Reference(frame, packed, kWidth, kHeight)
                                     : kernels::BgrToHf64Reference(frame, packed, kWidth, kHeight);
    }
    EXPECT_TRUE(converted) << format;
    return packed;
}

// The formats the scripted plug-in takes, in the order "mixed" goes
// through them.
std::vector<std::string> Formats(bool secondGeneration) {
    if (secondGeneration) return {"bgr", "yuy2", "yc48", "pa64", "hf64"};
    return {"bgr", "yuy2", "yc48"};
}

// The report the scripted plug-in writes for the job above, its frames in
// `format` (or "mixed"); the second generation has no flags, progress
// answers or preview to report.
std::string ExpectedReport(const std::string& format, bool secondGeneration) {
    std::string text = std::to_string(kWidth) + "x" + std::to_string(kHeight) + " 30/1 " + std::to_string(kFrames) +
                       " frames 48000 Hz 2 ch " + std::to_string(kFrames * 1600) + " samples\n";
    const std::vector<std::string> formats = Formats(secondGeneration);
    for (int f = 0; f < kFrames; ++f) {
        const std::vector<std::uint8_t> frame =
            PackedFrame(f, format == "mixed" ? formats[static_cast<std::size_t>(f) % formats.size()] : format);
        char line[160];
        if (secondGeneration) {
            std::snprintf(line, sizeof line, "frame %d %08x audio %d %08x\n", f, Checksum(frame), 1600,
                          Checksum(Audio(f * 1600, 1600)));
        } else {
            std::snprintf(line, sizeof line, "frame %d %08x flags %d audio %d %08x progress %d preview %d\n", f,
                          Checksum(frame), f % 3 == 0 ? 1 : 0, 1600, Checksum(Audio(f * 1600, 1600)), 1, 1);
        }
        text += line;
    }
    return text;
}

std::wstring OutputFile(const char* format, const char* behaviour) {
    return kt::BesideExe(L"bridge-out-" + std::wstring(format, format + std::strlen(format)) + L"-" +
                         std::wstring(behaviour, behaviour + std::strlen(behaviour)) + L".txt");
}

// The scripted plug-in of each generation in a host process: the build's
// own (OutOfProcess, and in process for comparison), and the other build's
// through that build's host program (Auto), when that build is there: a
// 64-bit program with the 32-bit plug-in through host32, a 32-bit program
// with the 64-bit one through host64.
struct Target {
    std::wstring plugin;
    PluginHostOptions options;
    bool secondGeneration;
    bool inProcessToo;
    std::string Name() const { return ToUtf8(plugin); }
    std::wstring FileName() const { return secondGeneration ? L"bridge_output_plugin.auo2" : L"bridge_output_plugin.auo"; }
};
std::vector<Target> HostedTargets() {
    const bool own64 = kt::kIs64BitBuild;
    std::vector<Target> targets;
    Target own{kt::BesideExe(own64 ? L"bridge_output_plugin.auo2" : L"bridge_output_plugin.auo"), {}, own64, true};
    own.options.hosting = PluginHosting::OutOfProcess;
    targets.push_back(own);
    const std::wstring bin = kt::OtherBitnessBin();
    Target other{bin + (own64 ? L"bridge_output_plugin.auo" : L"bridge_output_plugin.auo2"), {}, !own64, false};
    other.options.hostFolder = bin;  // Auto: a plug-in of the other bitness goes to its host
    if (!bin.empty() && ::GetFileAttributesW(other.plugin.c_str()) != INVALID_FILE_ATTRIBUTES) targets.push_back(other);
    return targets;
}

TEST(HostedOutput, AJobWritesTheSameReportAsInProcess) {
    // Every format the plug-in's generation may ask for, one format for
    // the whole job or another at every frame, each frame once or twice in
    // a row, with and without read-ahead; the frames are packed on the
    // caller's side straight into the section.
    struct Case {
        const char* format;
        const char* behaviour;
        std::int32_t depth;
    };
    const Case cases[] = {
        {"bgr", "none", 0},   {"yuy2", "none", 0},  {"bgr", "none", 4},
        {"yuy2", "none", OutputPlugin::kReadAheadAsPluginAsks},
        {"yc48", "none", 0},  {"pa64", "none", 0},  {"hf64", "none", 4},
        {"mixed", "none", 0}, {"mixed", "none", 4}, {"mixed", "twice", 0}, {"yuy2", "twice", 4},
    };
    for (const Target& target : HostedTargets()) {
        const std::vector<std::string> formats = Formats(target.secondGeneration);
        for (const Case& c : cases) {
            if (c.format != std::string("mixed") && std::find(formats.begin(), formats.end(), c.format) == formats.end())
                continue;
            SCOPED_TRACE(target.Name() + " " + c.format + " " + c.behaviour + ", read-ahead depth " +
                         std::to_string(c.depth));
            const std::wstring file = OutputFile(c.format, c.behaviour);
            OutputPlugin hosted(target.plugin.c_str(), target.options);
            EXPECT_EQ(hosted.PluginName(), L"Bridge Output");
            EXPECT_EQ(hosted.FileFilter(), L"Bridge (*.txt)|*.txt");
            EXPECT_TRUE(hosted.HasConfig());
            hosted.ReadAheadDepth(c.depth);
            Job job(file);
            ASSERT_TRUE(hosted.Execute(&job));
            const std::string expected = ExpectedReport(c.format, target.secondGeneration);
            EXPECT_EQ(ReadText(file), expected);
            if (c.depth != 0 && c.behaviour == std::string("none") && c.format != std::string("mixed")) {
                // Read ahead in the format asked for last: every frame was
                // asked for once.
                for (int f = 0; f < kFrames; ++f) {
                    EXPECT_EQ(std::count(job.calls.begin(), job.calls.end(), "image " + std::to_string(f)), 1) << f;
                }
            } else if (c.depth == 0 && target.inProcessToo) {
                // The same job in process asks the caller the same things.
                OutputPlugin inProcess(target.plugin.c_str());
                Job same(file);
                ASSERT_TRUE(inProcess.Execute(&same));
                EXPECT_EQ(same.calls, job.calls);
                EXPECT_EQ(ReadText(file), expected);
            }
            ::DeleteFileW(file.c_str());
        }
    }
}

TEST(HostedOutput, TheCallersOwnFailureInACallbackComesBackAsItself) {
    for (const auto& [target, depth] : [] {
             std::vector<std::pair<Target, std::int32_t>> cases;
             for (const Target& target : HostedTargets()) {
                 for (const std::int32_t depth : {0, 4}) cases.emplace_back(target, depth);
             }
             return cases;
         }()) {
        SCOPED_TRACE(target.Name() + ", read-ahead depth " + std::to_string(depth));
        OutputPlugin hosted(target.plugin.c_str(), target.options);
        hosted.ReadAheadDepth(depth);
        Job job(OutputFile("bgr", "none"));
        job.throwAt = 2;
        try {
            hosted.Execute(&job);
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "the caller's own failure");
        }
        // The job turned aborting: nothing more was asked for frames after it.
        EXPECT_EQ(std::count(job.calls.begin(), job.calls.end(), "image 3"), 0);
        // And the object works on.
        Job next(OutputFile("bgr", "none"));
        EXPECT_TRUE(hosted.Execute(&next));
        ::DeleteFileW(OutputFile("bgr", "none").c_str());
    }
}

TEST(HostedOutput, TheAbortStateReachesThePlugin) {
    for (const Target& target : HostedTargets()) {
        SCOPED_TRACE(target.Name());
        OutputPlugin hosted(target.plugin.c_str(), target.options);
        const std::wstring file = OutputFile("bgr", "none");
        Job job(file);
        job.abortFrom = 3;
        EXPECT_FALSE(hosted.Execute(&job));
        EXPECT_NE(ReadText(file).find("aborted at 4\n"), std::string::npos) << ReadText(file);
        ::DeleteFileW(file.c_str());
    }
}

TEST(HostedOutput, APluginThatCrashesOrExitsEndsOnlyItsHost) {
    const struct {
        const char* behaviour;
        const wchar_t* status;
    } cases[] = {{"crashoutput", L"0xC0000005"}, {"crashframe", L"0xC0000005"}, {"exitoutput", L"0x00000009"}};
    for (const Target& target : HostedTargets()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(target.Name() + " " + c.behaviour);
            OutputPlugin hosted(target.plugin.c_str(), target.options);
            Job job(OutputFile("bgr", c.behaviour));
            std::wstring message;
            try {
                hosted.Execute(&job);
                ADD_FAILURE() << "no error";
            } catch (const ApplicationException& e) {
                message = e.Message();
            }
            EXPECT_EQ(message.rfind(target.FileName() + L" ", 0), 0u) << ToUtf8(message);
            EXPECT_NE(message.find(c.status), std::wstring::npos) << ToUtf8(message);
            // Later work is refused the same way.
            Job next(OutputFile("bgr", "none"));
            EXPECT_THROW(hosted.Execute(&next), ApplicationException);
            ::DeleteFileW(OutputFile("bgr", c.behaviour).c_str());
        }
    }
}

TEST(HostedOutput, DisposeFromAnotherThreadEndsAHangingJob) {
    for (const Target& target : HostedTargets()) {
        SCOPED_TRACE(target.Name());
        OutputPlugin hosted(target.plugin.c_str(), target.options);
        Job job(OutputFile("bgr", "hangoutput"));
        EXPECT_LT(kt::DisposeDuringJob(hosted, job), std::chrono::seconds(8));
        ::DeleteFileW(OutputFile("bgr", "hangoutput").c_str());
    }
}

// An encoder flushing its look-ahead after the last frame calls nothing
// back for longer than the answer limit: the host's heartbeat keeps the job
// going, and it writes the in-process report. A host whose every thread
// stands still is ended once the limit has passed.
TEST(HostedOutput, OnlyAHostThatStopsBeatingCountsAsNotAnswering) {
    for (const Target& target : HostedTargets()) {
        SCOPED_TRACE(target.Name());
        PluginHostOptions options = target.options;
        options.answerTimeoutMilliseconds = 1000;
        OutputPlugin hosted(target.plugin.c_str(), options);
        const std::wstring slow = OutputFile("yuy2", "slowflush");
        Job job(slow);
        EXPECT_TRUE(hosted.Execute(&job));
        EXPECT_EQ(ReadText(slow), ExpectedReport("yuy2", target.secondGeneration));
        ::DeleteFileW(slow.c_str());

        OutputPlugin frozen(target.plugin.c_str(), options);
        Job stopped(OutputFile("bgr", "freezeoutput"));
        try {
            frozen.Execute(&stopped);
            ADD_FAILURE() << "no error";
        } catch (const ApplicationException& e) {
            EXPECT_EQ(e.Message(), target.FileName() + L" のホストプロセスが応答しないため終了させました。");
        }
        ::DeleteFileW(OutputFile("bgr", "freezeoutput").c_str());
    }
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(path), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file that keeps `settings` for the plug-in: its bytes themselves
// (first generation), or the project configuration's text with them as the
// binary value "settings" (second generation).
std::string StoredSettings(bool secondGeneration, const std::string& settings) {
    if (!secondGeneration) return settings;
    std::string text = "kestrom output plug-in project configuration 1\nb settings ";
    for (const char c : settings) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        text += hex;
    }
    return text + "\n";
}

TEST(HostedOutput, DialogAndSettingsFollowTheInProcessSteps) {
    for (const Target& target : HostedTargets()) {
        SCOPED_TRACE(target.Name());
        const bool second = target.secondGeneration;
        OutputPlugin hosted(target.plugin.c_str(), target.options);
        const std::wstring stored = hosted.PluginConfigFilePath();
        EXPECT_EQ(stored, OutputPlugin::ConfigDataDirPath() + L"\\" + target.FileName() +
                              (second ? L".auo2conf" : L".auoconf"));
        ::DeleteFileW(stored.c_str());
        EXPECT_FALSE(hosted.LoadPluginConfig());  // no file
        // The plug-in's 16 bytes, written whole by the caller's side.
        const std::string fresh = StoredSettings(second, std::string("bridge\0\0\0\0\0\0\0\0\0\0", 16));
        EXPECT_TRUE(hosted.SavePluginConfig());
        EXPECT_EQ(ReadText(stored), fresh);
        if (target.inProcessToo) {
            // The same bytes in process.
            ::DeleteFileW(stored.c_str());
            OutputPlugin inProcess(target.plugin.c_str());
            EXPECT_TRUE(inProcess.SavePluginConfig());
            EXPECT_EQ(ReadText(stored), fresh);
        }
        // The dialog's plug-in is handed the file's bytes and stores them
        // again; the summary describes them.
        const std::string own = StoredSettings(second, "settings of mine");
        WriteBytes(stored, own);
        EXPECT_TRUE(hosted.ShowConfig(nullptr));
        EXPECT_EQ(ReadText(stored), own);
        EXPECT_TRUE(hosted.LoadPluginConfig());
        EXPECT_EQ(hosted.ConfigText(),
                  second ? std::optional<std::wstring>(L"Bridge settings settings of mine") : std::nullopt);
        // Bytes the plug-in refuses, and files it is not handed.
        for (const std::string& refused : {StoredSettings(second, "short"), std::string("short"), std::string()}) {
            WriteBytes(stored, refused);
            EXPECT_FALSE(hosted.LoadPluginConfig());
            EXPECT_EQ(ReadText(stored), refused);
        }
        // And the job still runs after every step.
        const std::wstring file = OutputFile("bgr", "none");
        Job job(file);
        EXPECT_TRUE(hosted.Execute(&job));
        ::DeleteFileW(file.c_str());
        ::DeleteFileW(stored.c_str());
    }
}

TEST(HostedOutput, SettingsStepsFromInsideTheJobsCallbacksFailRatherThanWait) {
    // The job's thread serves the plug-in's callbacks while the host waits
    // inside the plug-in: a step that needs the plug-in cannot be carried
    // out there, and gives false at once instead of waiting for itself.
    for (const Target& target : HostedTargets()) {
        SCOPED_TRACE(target.Name());
        OutputPlugin hosted(target.plugin.c_str(), target.options);
        const std::wstring stored = hosted.PluginConfigFilePath();
        ASSERT_TRUE(hosted.SavePluginConfig());
        const std::wstring file = OutputFile("bgr", "none");
        Job job(file);
        std::vector<bool> answers;
        job.FrameProgress([&](std::int32_t, std::int32_t) {
            answers.push_back(hosted.LoadPluginConfig());
            answers.push_back(hosted.SavePluginConfig());
            answers.push_back(hosted.ShowConfig(nullptr));
            return true;
        });
        EXPECT_TRUE(hosted.Execute(&job));
        EXPECT_EQ(answers, std::vector<bool>(3 * kFrames, false));
        // The job and the object are as they were.
        EXPECT_EQ(ReadText(file), ExpectedReport("bgr", target.secondGeneration));
        EXPECT_TRUE(hosted.LoadPluginConfig());
        ::DeleteFileW(file.c_str());
        ::DeleteFileW(stored.c_str());
    }
}

// Threads that live across the rounds (so that the figures show the
// library's memory and handles, not those of thread creation), each running
// its part of a round when told.
class Rounds {
public:
    Rounds(int threads, std::function<void(int thread)> work) : _work(std::move(work)) {
        for (int t = 0; t < threads; ++t) _threads.emplace_back([this, t] { Loop(t); });
    }
    ~Rounds() {
        {
            std::lock_guard lock(_mutex);
            _ending = true;
        }
        _changed.notify_all();
        for (auto& thread : _threads) thread.join();
    }
    // One round: every thread's work once; returns when all are done.
    void Run() {
        std::unique_lock lock(_mutex);
        ++_round;
        _done = 0;
        _changed.notify_all();
        _changed.wait(lock, [&] { return _done == static_cast<int>(_threads.size()); });
    }

private:
    void Loop(int t) {
        long seen = 0;
        for (;;) {
            {
                std::unique_lock lock(_mutex);
                _changed.wait(lock, [&] { return _ending || _round != seen; });
                if (_ending) return;
                seen = _round;
            }
            _work(t);
            {
                std::lock_guard lock(_mutex);
                ++_done;
            }
            _changed.notify_all();
        }
    }

    std::function<void(int)> _work;
    std::mutex _mutex;
    std::condition_variable _changed;
    long _round = 0;
    int _done = 0;
    bool _ending = false;
    std::vector<std::thread> _threads;
};

TEST(HostedOutput, SixteenJobsThroughTheirOwnHostsAtOnceLeaveEveryProcessFlat) {
    const Target target = HostedTargets().front();
    constexpr int kJobs = 16;
    ASSERT_TRUE(kt::HostProcessIds().empty());
    std::vector<std::unique_ptr<OutputPlugin>> plugins;
    for (int i = 0; i < kJobs; ++i) plugins.push_back(std::make_unique<OutputPlugin>(target.plugin.c_str(), target.options));
    // Each object keeps its host for its life.
    const std::vector<DWORD> hosts = kt::HostProcessIds();
    ASSERT_EQ(hosts.size(), static_cast<std::size_t>(kJobs));
    std::vector<platform::KernelHandle> held;
    std::vector<HANDLE> processes{::GetCurrentProcess()};
    for (DWORD id : hosts) {
        held.emplace_back(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
        ASSERT_TRUE(held.back());
        processes.push_back(held.back().get());
    }
    const std::string reports[2] = {ExpectedReport("bgr", target.secondGeneration),
                                    ExpectedReport("yuy2", target.secondGeneration)};
    std::atomic<int> wrong{0};
    Rounds rounds(kJobs, [&](int t) {
        const bool yuy2 = t % 2 == 1;
        const std::wstring file =
            kt::BesideExe(L"bridge-out-" + std::wstring(yuy2 ? L"yuy2" : L"bgr") + L"-none-" + std::to_wstring(t) + L".txt");
        Job job(file);
        try {
            if (!plugins[t]->Execute(&job) || ReadText(file) != reports[yuy2 ? 1 : 0]) ++wrong;
        } catch (const std::exception&) {
            ++wrong;
        }
        ::DeleteFileW(file.c_str());
    });
    constexpr int kRounds = 10;
    const std::vector<kt::ResourceGrowth> growth = kt::MeasureGrowthOf(processes, 3, kRounds, [&](int) { rounds.Run(); });
    EXPECT_EQ(wrong, 0);
    // A host loads the plug-in afresh for every job, and under Wine each
    // load of a test plug-in (built with this toolchain's runtime) keeps a
    // few handles and kilobytes that its unload does not give back: the
    // same jobs in process, one after the other, show what a host may grow
    // by on top of the usual allowance.
    OutputPlugin inProcess(target.plugin.c_str());
    const std::wstring file = kt::BesideExe(L"bridge-out-bgr-none-alone.txt");
    const kt::ResourceGrowth alone = kt::MeasureGrowth(3, kRounds, [&](int) {
        Job job(file);
        inProcess.Execute(&job);
    });
    ::DeleteFileW(file.c_str());
    kt::GrowthLimit host;
    host.memoryBytes += std::max<std::int64_t>(alone.Memory(), 0);
    host.handles += std::max<std::int64_t>(alone.Handles(), 0);
    EXPECT_TRUE(kt::StaysFlat(growth[0])) << "the caller";
    for (std::size_t p = 1; p < growth.size(); ++p) {
        EXPECT_TRUE(kt::StaysFlat(growth[p], host)) << "host " << p << ", beside " << alone.Handles()
                                                    << " handles and " << alone.Memory() << " bytes in process";
    }
    // Every host ends with its object.
    plugins.clear();
    for (int i = 0; i < 50 && !kt::HostProcessIds().empty(); ++i) ::Sleep(100);
    EXPECT_TRUE(kt::HostProcessIds().empty());
}

}  // namespace
