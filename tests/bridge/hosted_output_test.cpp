// OutputPlugin through host processes: a job of the scripted output plug-in
// writes the same report through a host as in process (frames as 24-bit BGR
// and as YUY2, flags, audio, progress, preview, the abort state); the
// caller's own error inside a callback comes back as itself; a plug-in that
// crashes or exits in outputFunc or after a callback ends only its host; a
// hanging job ends with Dispose from another thread; the dialog and the
// settings steps work across the boundary.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_targets.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "pixels/bgr_to_yuy2.hpp"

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

// The report the scripted plug-in writes for the job above.
std::string ExpectedReport(bool yuy2) {
    std::string text = std::to_string(kWidth) + "x" + std::to_string(kHeight) + " 30/1 " + std::to_string(kFrames) +
                       " frames 48000 Hz 2 ch " + std::to_string(kFrames * 1600) + " samples\n";
    for (int f = 0; f < kFrames; ++f) {
        std::vector<std::uint8_t> frame = Frame(f);
        if (!yuy2) {
            // The plug-in gets a DIB: bottom row first.
            std::vector<std::uint8_t> flipped(frame.size());
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(flipped.data() + static_cast<std::size_t>(y) * kStride,
                            frame.data() + static_cast<std::size_t>(kHeight - 1 - y) * kStride, kStride);
            frame = flipped;
        } else {
            std::vector<std::uint8_t> packed(static_cast<std::size_t>((kWidth + 1) / 2 * 4) * kHeight);
            EXPECT_TRUE(kernels::BgrToYuy2Reference(frame, packed, kWidth, kHeight, kernels::Yuy2Range::Full,
                                                    kernels::Yuy2Chroma::Left));
            frame = packed;
        }
        char line[160];
        std::snprintf(line, sizeof line, "frame %d %08x flags %d audio %d %08x progress %d preview %d\n", f,
                      Checksum(frame), f % 3 == 0 ? 1 : 0, 1600, Checksum(Audio(f * 1600, 1600)), 1, 1);
        text += line;
    }
    return text;
}

std::wstring OutputFile(const char* format, const char* behaviour) {
    return kt::BesideExe(L"bridge-out-" + std::wstring(format, format + std::strlen(format)) + L"-" +
                         std::wstring(behaviour, behaviour + std::strlen(behaviour)) + L".txt");
}

// The scripted plug-in is 32-bit: in a 32-bit build beside the test, in a
// 64-bit one in the other build's folder with the host that runs it.
struct Target {
    std::wstring plugin;
    PluginHostOptions options;
};
std::optional<Target> HostedTarget() {
    if (!kt::kIs64BitBuild) {
        Target target{kt::BesideExe(L"bridge_output_plugin.auo"), {}};
        target.options.hosting = PluginHosting::OutOfProcess;
        return target;
    }
    const std::wstring bin = kt::OtherBitnessBin();
    if (bin.empty()) return std::nullopt;
    Target target{bin + L"bridge_output_plugin.auo", {}};
    target.options.hostFolder = bin;  // Auto: a 32-bit plug-in goes to its host
    return target;
}

TEST(HostedOutput, AJobWritesTheSameReportAsInProcess) {
    const auto target = HostedTarget();
    if (!target) GTEST_SKIP() << "the 32-bit build is not there";
    for (const char* format : {"bgr", "yuy2"}) {
        SCOPED_TRACE(format);
        const std::wstring file = OutputFile(format, "none");
        OutputPlugin hosted(target->plugin.c_str(), target->options);
        EXPECT_EQ(hosted.PluginName(), L"Bridge Output");
        EXPECT_EQ(hosted.FileFilter(), L"Bridge (*.txt)|*.txt");
        EXPECT_TRUE(hosted.HasConfig());
        Job job(file);
        ASSERT_TRUE(hosted.Execute(&job));
        EXPECT_EQ(ReadText(file), ExpectedReport(std::string(format) == "yuy2"));
        if (!kt::kIs64BitBuild) {
            // The same job in process asks the caller the same things.
            OutputPlugin inProcess(target->plugin.c_str());
            Job same(file);
            ASSERT_TRUE(inProcess.Execute(&same));
            EXPECT_EQ(same.calls, job.calls);
            EXPECT_EQ(ReadText(file), ExpectedReport(std::string(format) == "yuy2"));
        }
        ::DeleteFileW(file.c_str());
    }
}

TEST(HostedOutput, TheCallersOwnFailureInACallbackComesBackAsItself) {
    const auto target = HostedTarget();
    if (!target) GTEST_SKIP() << "the 32-bit build is not there";
    OutputPlugin hosted(target->plugin.c_str(), target->options);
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

TEST(HostedOutput, TheAbortStateReachesThePlugin) {
    const auto target = HostedTarget();
    if (!target) GTEST_SKIP() << "the 32-bit build is not there";
    OutputPlugin hosted(target->plugin.c_str(), target->options);
    const std::wstring file = OutputFile("bgr", "none");
    Job job(file);
    job.abortFrom = 3;
    EXPECT_FALSE(hosted.Execute(&job));
    EXPECT_NE(ReadText(file).find("aborted at 4\n"), std::string::npos) << ReadText(file);
    ::DeleteFileW(file.c_str());
}

TEST(HostedOutput, APluginThatCrashesOrExitsEndsOnlyItsHost) {
    const auto target = HostedTarget();
    if (!target) GTEST_SKIP() << "the 32-bit build is not there";
    const struct {
        const char* behaviour;
        const wchar_t* status;
    } cases[] = {{"crashoutput", L"0xC0000005"}, {"crashframe", L"0xC0000005"}, {"exitoutput", L"0x00000009"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        OutputPlugin hosted(target->plugin.c_str(), target->options);
        Job job(OutputFile("bgr", c.behaviour));
        std::wstring message;
        try {
            hosted.Execute(&job);
            ADD_FAILURE() << "no error";
        } catch (const ApplicationException& e) {
            message = e.Message();
        }
        EXPECT_EQ(message.rfind(L"bridge_output_plugin.auo ", 0), 0u) << ToUtf8(message);
        EXPECT_NE(message.find(c.status), std::wstring::npos) << ToUtf8(message);
        // Later work is refused the same way.
        Job next(OutputFile("bgr", "none"));
        EXPECT_THROW(hosted.Execute(&next), ApplicationException);
        ::DeleteFileW(OutputFile("bgr", c.behaviour).c_str());
    }
}

TEST(HostedOutput, DisposeFromAnotherThreadEndsAHangingJob) {
    const auto target = HostedTarget();
    if (!target) GTEST_SKIP() << "the 32-bit build is not there";
    OutputPlugin hosted(target->plugin.c_str(), target->options);
    Job job(OutputFile("bgr", "hangoutput"));
    std::atomic<bool> returned{false};
    std::thread runner([&] {
        try {
            hosted.Execute(&job);
        } catch (const std::exception&) {
        }
        returned = true;
    });
    ::Sleep(500);
    EXPECT_FALSE(returned);
    const auto started = std::chrono::steady_clock::now();
    hosted.Dispose();
    runner.join();
    EXPECT_TRUE(returned);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    ::DeleteFileW(OutputFile("bgr", "hangoutput").c_str());
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(path), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(HostedOutput, DialogAndSettingsFollowTheInProcessSteps) {
    const auto target = HostedTarget();
    if (!target) GTEST_SKIP() << "the 32-bit build is not there";
    OutputPlugin hosted(target->plugin.c_str(), target->options);
    const std::wstring stored = hosted.PluginConfigFilePath();
    EXPECT_EQ(stored, OutputPlugin::ConfigDataDirPath() + L"\\bridge_output_plugin.auo.auoconf");
    ::DeleteFileW(stored.c_str());
    EXPECT_FALSE(hosted.LoadPluginConfig());  // no file
    // The plug-in's 16 bytes, written whole by the caller's side.
    const std::string fresh("bridge\0\0\0\0\0\0\0\0\0\0", 16);
    EXPECT_TRUE(hosted.SavePluginConfig());
    EXPECT_EQ(ReadText(stored), fresh);
    if (!kt::kIs64BitBuild) {
        // The same bytes in process.
        ::DeleteFileW(stored.c_str());
        OutputPlugin inProcess(target->plugin.c_str());
        EXPECT_TRUE(inProcess.SavePluginConfig());
        EXPECT_EQ(ReadText(stored), fresh);
    }
    // The dialog's plug-in is handed the file's bytes and stores them again.
    const std::string own("settings of mine", 16);
    WriteBytes(stored, own);
    EXPECT_TRUE(hosted.ShowConfig(nullptr));
    EXPECT_EQ(ReadText(stored), own);
    EXPECT_TRUE(hosted.LoadPluginConfig());
    // Bytes the plug-in refuses, and an empty file it is not handed.
    for (const std::string& refused : {std::string("short"), std::string()}) {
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

}  // namespace
