// The AVI output plug-in run by OutputPlugin::Execute: the library hands it
// the caller's frames (BGR, or YUY2 it converts itself) and audio, and the
// file it writes is read back by ffprobe/ffmpeg after the run. The 32-bit
// build runs avi_output.auo, the 64-bit build the second-generation
// avi_output.auo2 built from the same writer.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "avi_output_config.hpp"
#include "avi_output_plugin/ffmpeg_expectation.hpp"
#include "avi_output_plugin/test_patterns.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "support/beside_exe.hpp"
#if defined(_WIN64)
#include "output/second_generation/project_config.hpp"
#endif

namespace {

namespace kap = kestrom::aviutl::plugins;
using namespace kestrom::examples::avi_output;
using namespace kestrom::examples::avi_output::testing;

std::wstring CurrentFolder() {
    wchar_t folder[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, folder);
    return std::wstring(folder, length) + L"\\";
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

#if defined(_WIN64)
constexpr const wchar_t* kPluginSuffix = L".auo2";
#else
constexpr const wchar_t* kPluginSuffix = L".auo";
#endif

// The caller's side of a job: pattern frames in the 24-bit BGR hand-over
// layout (top row first, rows padded to 4 bytes) and pattern PCM audio.
class PatternOutputInfo : public kap::IOutputInfo {
public:
    PatternOutputInfo(std::wstring path, int width, int height, int frames, int sampleRate, int channels,
                      int samples)
        : _path(std::move(path)), _width(width), _height(height), _frames(frames), _sampleRate(sampleRate),
          _channels(channels), _samples(samples), _audio(PatternAudio(samples, channels * 2)) {
        for (int n = 0; n < frames; ++n) _images.push_back(PatternBgrFrame(n, width, height, false));
    }

    int abortAtFrame = -1;  // IsOutputAborted answers true once this frame was handed over
    int framesHandedOver = 0;
    std::vector<std::pair<int, int>> progress;
    const std::vector<std::uint8_t>& Audio() const { return _audio; }

    kap::OutputFlags OutputTypes() const override {
        return _samples > 0 ? kap::OutputFlags::Video | kap::OutputFlags::Audio : kap::OutputFlags::Video;
    }
    std::int32_t OutputImageWidth() const override { return _width; }
    std::int32_t OutputImageHeight() const override { return _height; }
    std::int32_t OutputImageFrameRateBase() const override { return 30000; }
    std::int32_t OutputImageFrameRateScale() const override { return 1001; }
    std::int32_t OutputImageFrameCount() const override { return _frames; }
    std::int32_t OutputImageFrameSize() const override { return BgrStride(_width) * _height; }
    std::int32_t OutputAudioSampleRate() const override { return _sampleRate; }
    std::int32_t OutputAudioChannel() const override { return _channels; }
    std::int32_t OutputAudioSampleCount() const override { return _samples; }
    std::int32_t OutputAudioSampleSize() const override { return _channels * 2; }
    std::optional<std::wstring> OutputFilePath() const override { return _path; }
    bool IsOutputAborted() override { return abortAtFrame >= 0 && framesHandedOver > abortAtFrame; }
    std::span<const std::uint8_t> GetOutputImage(std::int32_t frame) override {
        ++framesHandedOver;
        return _images.at(frame);
    }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t start, std::int32_t length) override {
        const std::size_t block = static_cast<std::size_t>(_channels) * 2;
        const std::size_t from = std::min(_audio.size(), static_cast<std::size_t>(start) * block);
        const std::size_t count = std::min(_audio.size() - from, static_cast<std::size_t>(length) * block);
        return std::span<const std::uint8_t>(_audio).subspan(from, count);
    }
    kap::OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t) override { return kap::OutputVideoFrameFlags::None; }
    kap::FrameProgressDelegate FrameProgress() const override { return _progress; }
    void FrameProgress(kap::FrameProgressDelegate callback) override { _progress = std::move(callback); }
    kap::UpdatePreviewDelegate UpdatePreview() const override { return {}; }
    void UpdatePreview(kap::UpdatePreviewDelegate) override {}

private:
    std::wstring _path;
    int _width, _height, _frames, _sampleRate, _channels, _samples;
    std::vector<std::vector<std::uint8_t>> _images;
    std::vector<std::uint8_t> _audio;
    kap::FrameProgressDelegate _progress;
};

// A copy of the plug-in under a name unique to the run, so that its
// configuration file in the per-user folder is this test's alone; both are
// removed at the end.
class AviOutputThroughOutputPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        _copy = CurrentFolder() + L"avi_output_it_" + std::to_wstring(::GetCurrentProcessId()) + kPluginSuffix;
        const std::wstring plugin = kap::testing::BesideExe(std::wstring(L"avi_output") + kPluginSuffix);
        ASSERT_TRUE(::CopyFileW(plugin.c_str(), _copy.c_str(), FALSE));
        _plugin.emplace(_copy.c_str());
    }
    void TearDown() override {
        if (_plugin) ::DeleteFileW(_plugin->PluginConfigFilePath().c_str());
        _plugin.reset();
        ::DeleteFileW(_copy.c_str());
    }

    // Stores the plug-in's configuration where the library hands it to the
    // plug-in before every job: the first generation's configuration bytes,
    // the second generation's project key "video".
    void StoreVideoChoice(VideoChoice choice) {
        std::filesystem::create_directories(kap::OutputPlugin::ConfigDataDirPath());
        std::ofstream file(std::filesystem::path(_plugin->PluginConfigFilePath()), std::ios::binary);
#if defined(_WIN64)
        kap::output::ProjectConfig project;
        project.SetString("video", choice == VideoChoice::Yuy2 ? "yuy2" : "rgb");
        const std::string text = project.Serialize();
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
#else
        AviOutputConfig config = DefaultAviOutputConfig();
        config.video = choice;
        file.write(reinterpret_cast<const char*>(&config), sizeof config);
#endif
        ASSERT_TRUE(file.good());
    }

    kap::OutputPlugin& Plugin() { return *_plugin; }

private:
    std::wstring _copy;
    std::optional<kap::OutputPlugin> _plugin;
};

TEST_F(AviOutputThroughOutputPlugin, PluginDescribesItselfToTheLibrary) {
    EXPECT_EQ(Plugin().PluginName(), L"AVI File Writer");
    EXPECT_EQ(Plugin().FileFilter(), L"AVI File (*.avi)|*.avi");
#if defined(_WIN64)
    EXPECT_EQ(Plugin().OutputTypes(),
              kap::OutputFlags::Video | kap::OutputFlags::Audio | kap::OutputFlags::ProjectConfig);
#else
    EXPECT_EQ(Plugin().OutputTypes(), kap::OutputFlags::Video | kap::OutputFlags::Audio);
#endif
    EXPECT_TRUE(Plugin().HasConfig());
#if defined(_WIN64)
    EXPECT_EQ(Plugin().ConfigText(), L"24-bit RGB, 16-bit PCM") << "the default settings";
    StoreVideoChoice(VideoChoice::Yuy2);
    EXPECT_EQ(Plugin().ConfigText(), L"YUY2, 16-bit PCM") << "the stored project key, handed over first";
#else
    EXPECT_EQ(Plugin().ConfigText(), std::nullopt) << "first-generation plug-ins have no such text";
#endif
}

TEST_F(AviOutputThroughOutputPlugin, BgrJobGivesExactFramesAndAudio) {
    const std::string name = "ffmpeg_execute_bgr";
    // Odd width: the hand-over rows carry padding the file must not show.
    PatternOutputInfo info(CurrentFolder() + Wide(name + ".avi"), 7, 5, 8, 48000, 2, 8 * 1602 + 500);
    info.FrameProgress([&info](std::int32_t now, std::int32_t total) {
        info.progress.emplace_back(now, total);
        return true;
    });
    ASSERT_TRUE(Plugin().Execute(&info));
    EXPECT_EQ(info.framesHandedOver, 8);
    ASSERT_FALSE(info.progress.empty());
    EXPECT_EQ(info.progress.back(), std::make_pair(8, 8));

    FfmpegExpectation e;
    e.name = name;
    e.video = true;
    e.pixFmt = "bgr24";
    e.width = 7;
    e.height = 5;
    e.frames = 8;
    for (int n = 0; n < 8; ++n) {
        const auto frame = PatternPackedBgr(n, 7, 5);
        e.videoBytes.insert(e.videoBytes.end(), frame.begin(), frame.end());
    }
    e.audio = true;
    e.audioCodec = "pcm_s16le";
    e.audioFormat = "s16le";
    e.sampleRate = 48000;
    e.channels = 2;
    e.audioBytes = info.Audio();
    ASSERT_TRUE(WriteFfmpegExpectation(e));
}

std::uint8_t Clamp8(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// YUY2 of the pattern by the full-range BT.601 equations in floating point,
// chroma from the left pixel of each pair, an odd width's last pair
// repeating its pixel. The library's integer arithmetic may differ from it
// by its rounding only.
std::vector<std::uint8_t> FullRangeYuy2(int n, int width, int height) {
    std::vector<std::uint8_t> out;
    auto luma = [](const Bgr& p) { return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 2) {
            const Bgr left = PatternPixel(n, x, y);
            const Bgr right = x + 1 < width ? PatternPixel(n, x + 1, y) : left;
            const double yl = luma(left);
            out.push_back(Clamp8(yl));
            out.push_back(Clamp8(128 + (left.b - yl) / 1.772));
            out.push_back(Clamp8(luma(right)));
            out.push_back(Clamp8(128 + (left.r - yl) / 1.402));
        }
    }
    return out;
}

TEST_F(AviOutputThroughOutputPlugin, StoredYuy2ChoiceGivesFullRangeYuy2WithinRounding) {
    StoreVideoChoice(VideoChoice::Yuy2);
    const std::string name = "ffmpeg_execute_yuy2";
    PatternOutputInfo info(CurrentFolder() + Wide(name + ".avi"), 7, 4, 5, 44100, 1, 5 * 1471);
    ASSERT_TRUE(Plugin().Execute(&info));

    FfmpegExpectation e;
    e.name = name;
    e.video = true;
    e.pixFmt = "yuyv422";
    e.width = 7;
    e.height = 4;
    e.frames = 5;
    e.tolerance = 1;
    for (int n = 0; n < 5; ++n) {
        const auto frame = FullRangeYuy2(n, 7, 4);
        e.videoBytes.insert(e.videoBytes.end(), frame.begin(), frame.end());
    }
    e.audio = true;
    e.audioCodec = "pcm_s16le";
    e.audioFormat = "s16le";
    e.sampleRate = 44100;
    e.channels = 1;
    e.audioBytes = info.Audio();
    ASSERT_TRUE(WriteFfmpegExpectation(e));
}

TEST_F(AviOutputThroughOutputPlugin, CallerAbortEndsTheJobWithoutAFile) {
    const std::wstring path = CurrentFolder() + L"execute_aborted.avi";
    PatternOutputInfo info(path, 4, 4, 30, 48000, 2, 30 * 1602);
    info.abortAtFrame = 2;
    EXPECT_FALSE(Plugin().Execute(&info));
    EXPECT_EQ(info.framesHandedOver, 3);
    EXPECT_EQ(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetFileAttributesW((path + L".writing").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
