// An output job's cost per frame (OutputPlugin::Execute) with the test
// output plug-in asking for every frame as YUY2, beside the conversion kernel
// alone. Two jobs of different lengths cancel the job's fixed costs (loading
// the plug-in, setting up and ending the job): their difference divided by
// the difference in frames is the cost of one frame, kernel included.

#include <windows.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pixels/frame_layouts.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "pixels/bgr_to_yuy2.hpp"
#include "plugins/test_output_control.hpp"
#include "wine_bench_timing.hpp"

namespace kestrom::bench {
namespace {

using namespace kestrom::aviutl::plugins;

constexpr std::uint32_t kYuy2 = 0x32595559;

// A caller that hands over the same prepared frame every time, in place.
class BenchOutputInfo : public IOutputInfo {
public:
    BenchOutputInfo(std::int32_t width, std::int32_t height, std::int32_t frames)
        : _width(width), _height(height), _frames(frames),
          _frame(static_cast<std::size_t>(kernels::BgrStride(width)) * height) {
        std::mt19937 engine(11);
        for (auto& b : _frame) b = static_cast<std::uint8_t>(engine());
    }
    const std::vector<std::uint8_t>& Frame() const { return _frame; }
    void Frames(std::int32_t frames) { _frames = frames; }

    OutputFlags OutputTypes() const override { return OutputFlags::Video; }
    std::int32_t OutputImageWidth() const override { return _width; }
    std::int32_t OutputImageHeight() const override { return _height; }
    std::int32_t OutputImageFrameRateBase() const override { return 30; }
    std::int32_t OutputImageFrameRateScale() const override { return 1; }
    std::int32_t OutputImageFrameCount() const override { return _frames; }
    std::int32_t OutputImageFrameSize() const override { return static_cast<std::int32_t>(_frame.size()); }
    std::int32_t OutputAudioSampleRate() const override { return 48000; }
    std::int32_t OutputAudioChannel() const override { return 2; }
    std::int32_t OutputAudioSampleCount() const override { return 0; }
    std::int32_t OutputAudioSampleSize() const override { return 4; }
    std::optional<std::wstring> OutputFilePath() const override { return L"C:\\kestrom-bench.avi"; }
    bool IsOutputAborted() override { return false; }
    std::span<const std::uint8_t> GetOutputImage(std::int32_t) override { return _frame; }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t, std::int32_t) override { return {}; }
    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t) override { return OutputVideoFrameFlags::None; }
    FrameProgressDelegate FrameProgress() const override { return _progress; }
    void FrameProgress(FrameProgressDelegate callback) override { _progress = std::move(callback); }
    UpdatePreviewDelegate UpdatePreview() const override { return _preview; }
    void UpdatePreview(UpdatePreviewDelegate callback) override { _preview = std::move(callback); }

private:
    std::int32_t _width, _height, _frames;
    std::vector<std::uint8_t> _frame;
    FrameProgressDelegate _progress;
    UpdatePreviewDelegate _preview;
};

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// A copy of the test output plug-in under a name of its own, so that its
// configuration file cannot meet another run's; removed afterwards with it.
class PluginCopy {
public:
    PluginCopy() {
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temp);
        _path = std::wstring(temp) + L"kestrom_bench_output_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                std::to_wstring(::GetTickCount64()) + L".auo";
        if (!::CopyFileW((ExeFolder() + L"test_output_plugin.auo").c_str(), _path.c_str(), TRUE)) {
            throw std::runtime_error("cannot copy test_output_plugin.auo");
        }
    }
    ~PluginCopy() {
        const std::wstring name = _path.substr(_path.find_last_of(L'\\') + 1);
        ::DeleteFileW((OutputPlugin::ConfigDataDirPath() + L"\\" + name + L".auoconf").c_str());
        ::DeleteFileW(_path.c_str());
    }
    PluginCopy(const PluginCopy&) = delete;
    PluginCopy& operator=(const PluginCopy&) = delete;
    const std::wstring& Path() const { return _path; }

private:
    std::wstring _path;
};

}  // namespace

void RunOutputJobBenchmarks(int rounds) {
    constexpr std::int32_t w = 1920, h = 1080;
    constexpr std::int32_t shortJob = 10, longJob = 60;
    const PluginCopy copy;
    HMODULE module = ::LoadLibraryW(copy.Path().c_str());
    if (module == nullptr) throw std::runtime_error("the test output plug-in does not load");
    reinterpret_cast<testing::TestOutputResetFunc>(
        reinterpret_cast<void*>(::GetProcAddress(module, "TestOutputReset")))();
    testing::TestOutputControl& control = *reinterpret_cast<testing::TestOutputControlFunc>(
        reinterpret_cast<void*>(::GetProcAddress(module, "TestOutputControl")))();
    // The plug-in checksums and keeps a single byte of each frame, so that
    // its own work stays negligible.
    control.frameCaptureBytes = 1;

    {
        OutputPlugin plugin(copy.Path().c_str());
        BenchOutputInfo info(w, h, longJob);
        std::vector<std::uint8_t> yuy2(static_cast<std::size_t>(kernels::Yuy2Stride(w)) * h);
        const auto job = [&](std::int32_t frames) {
            control.script[0] = testing::TestOutputStep{testing::kOpFrames, 0, frames - 1, static_cast<std::int32_t>(kYuy2), 0};
            control.script[1] = testing::TestOutputStep{};
            control.logCount = 0;
            control.dataUsed = 0;
            info.Frames(frames);
            if (!plugin.Execute(&info)) throw std::runtime_error("the job failed");
        };
        const std::vector<double> best = BestOfRounds(
            {[&] { job(shortJob); }, [&] { job(longJob); },
             [&] {
                 if (!kernels::BgrToYuy2(info.Frame(), yuy2, w, h, kernels::Yuy2Range::Full, kernels::Yuy2Chroma::Left)) {
                     throw std::runtime_error("the kernel refused the frame");
                 }
             }},
            rounds);
        const double perFrame = (best[1] - best[0]) / (longJob - shortJob);
        const double kernel = best[2];
        const double library = perFrame - kernel;
        std::printf("  output job, BGR to YUY2 (full range, left chroma), %dx%d: %.3f ms per frame; kernel alone %.3f ms;\n"
                    "    library's own cost %+.3f ms per frame = %+.1f%% of the kernel (a job's fixed cost %.2f ms)\n",
                    w, h, perFrame, kernel, library, 100.0 * library / kernel, best[0] - shortJob * perFrame);
    }
    ::FreeLibrary(module);
}

}  // namespace kestrom::bench
