// A second-generation output job's cost per frame (OutputPlugin::Execute in
// the 64-bit build) with the test output plug-in asking for every frame in
// one format, for each format, beside the conversion kernel alone. Two jobs
// of different lengths cancel the job's fixed costs (setting the plug-in up,
// starting and ending the job): their difference divided by the difference
// in frames is the cost of one frame, kernel included.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "pixels/bgr_to_bottom_up.hpp"
#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_pa64.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"
#include "pixels/cpu_features.hpp"
#include "pixels/frame_layouts.hpp"
#include "plugins/test_output2_control.hpp"
#include "wine_bench_timing.hpp"

namespace kestrom::bench {
namespace {

using namespace kestrom::aviutl::plugins;

// A caller that hands over the same prepared frame every time, in place.
class BenchOutputInfo : public IOutputInfo {
public:
    BenchOutputInfo(std::int32_t width, std::int32_t height)
        : _width(width), _height(height), _frame(static_cast<std::size_t>(kernels::BgrStride(width)) * height) {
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
    std::optional<std::wstring> OutputFilePath() const override { return L"C:\\kestrom-bench.mp4"; }
    bool IsOutputAborted() override { return false; }
    std::span<const std::uint8_t> GetOutputImage(std::int32_t) override { return _frame; }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t, std::int32_t) override { return {}; }
    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t) override { return OutputVideoFrameFlags::None; }
    FrameProgressDelegate FrameProgress() const override { return _progress; }
    void FrameProgress(FrameProgressDelegate callback) override { _progress = std::move(callback); }
    UpdatePreviewDelegate UpdatePreview() const override { return _preview; }
    void UpdatePreview(UpdatePreviewDelegate callback) override { _preview = std::move(callback); }

private:
    std::int32_t _width, _height, _frames = 1;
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

// A copy of the test output plug-in under a name of its own; removed
// afterwards.
class PluginCopy {
public:
    PluginCopy() {
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temp);
        _path = std::wstring(temp) + L"kestrom_bench_output2_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                std::to_wstring(::GetTickCount64()) + L".auo2";
        if (!::CopyFileW((ExeFolder() + L"test_output2_plugin.auo2").c_str(), _path.c_str(), TRUE)) {
            throw std::runtime_error("cannot copy test_output2_plugin.auo2");
        }
    }
    ~PluginCopy() {
        const std::wstring name = _path.substr(_path.find_last_of(L'\\') + 1);
        ::DeleteFileW((OutputPlugin::ConfigDataDirPath() + L"\\" + name + L".auo2conf").c_str());
        ::DeleteFileW(_path.c_str());
    }
    PluginCopy(const PluginCopy&) = delete;
    PluginCopy& operator=(const PluginCopy&) = delete;
    const std::wstring& Path() const { return _path; }

private:
    std::wstring _path;
};

struct Format {
    const char* name;
    std::uint32_t code;
    std::int64_t bytesPerFrame;
    std::function<bool(std::span<const std::uint8_t>, std::span<std::uint8_t>, std::int32_t, std::int32_t)> kernel;
};

}  // namespace

void RunOutput2JobBenchmarks(int rounds) {
    constexpr std::int32_t w = 1920, h = 1080;
    constexpr std::int32_t shortJob = 10, longJob = 40;
    const PluginCopy copy;
    HMODULE module = ::LoadLibraryW(copy.Path().c_str());
    if (module == nullptr) throw std::runtime_error("the test output plug-in does not load");
    reinterpret_cast<testing::TestOutput2ResetFunc>(
        reinterpret_cast<void*>(::GetProcAddress(module, "TestOutput2Reset")))();
    testing::TestOutput2Control& control = *reinterpret_cast<testing::TestOutput2ControlFunc>(
        reinterpret_cast<void*>(::GetProcAddress(module, "TestOutput2Control")))();
    // The plug-in checksums and keeps a single byte of each frame, so that
    // its own work stays negligible; it keeps its own settings.
    control.frameCaptureBytes = 1;
    control.flag = 1;

    const std::vector<Format> formats = {
        {"bottom-up BGR", 0, kernels::BgrStride(w) * h, kernels::BgrToBottomUpBgr},
        {"PA64", 0x34364150, kernels::Rgba64Stride(w) * h, kernels::BgrToPa64},
        {"HF64", 0x34364648, kernels::Rgba64Stride(w) * h, kernels::BgrToHf64},
        {"YUY2 (full range, left chroma)", 0x32595559, kernels::Yuy2Stride(w) * h,
         [](auto src, auto dst, std::int32_t width, std::int32_t height) {
             return kernels::BgrToYuy2(src, dst, width, height, kernels::Yuy2Range::Full, kernels::Yuy2Chroma::Left);
         }},
        {"YC48", 0x38344359, kernels::Yc48Stride(w) * h, kernels::BgrToYc48},
    };
    {
        OutputPlugin plugin(copy.Path().c_str());
        BenchOutputInfo info(w, h);
        for (const Format& format : formats) {
            std::vector<std::uint8_t> out(static_cast<std::size_t>(format.bytesPerFrame));
            const auto job = [&](std::int32_t frames) {
                control.script[0] = testing::TestOutput2Step{testing::kOp2Frames, 0, frames - 1,
                                                             static_cast<std::int32_t>(format.code), 0};
                control.script[1] = testing::TestOutput2Step{};
                control.logCount = 0;
                control.dataUsed = 0;
                info.Frames(frames);
                if (!plugin.Execute(&info)) throw std::runtime_error("the job failed");
            };
            const std::vector<double> best = BestOfRounds(
                {[&] { job(shortJob); }, [&] { job(longJob); },
                 [&] {
                     // As many frames back to back as the two jobs differ
                     // by, so caches are as warm as inside a job.
                     for (std::int32_t i = 0; i < longJob - shortJob; ++i) {
                         if (!format.kernel(info.Frame(), out, w, h)) {
                             throw std::runtime_error("the kernel refused the frame");
                         }
                     }
                 }},
                rounds);
            const double perFrame = (best[1] - best[0]) / (longJob - shortJob);
            const double kernel = best[2] / (longJob - shortJob);
            const double library = perFrame - kernel;
            std::printf("  output job (second generation), BGR to %s, %dx%d: %.3f ms per frame; kernel alone %.3f ms;\n"
                        "    library's own cost %+.3f ms per frame = %+.1f%% of the kernel\n",
                        format.name, w, h, perFrame, kernel, library, 100.0 * library / kernel);
        }
    }
    ::FreeLibrary(module);
}

}  // namespace kestrom::bench

int main(int argc, char** argv) {
    using namespace kestrom::aviutl::plugins::kernels;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    std::printf("Under Wine, 64-bit, kernels use %s; best of %d rounds, times per frame.\n",
                KernelIsaName(ActiveKernelIsa()), rounds);
    kestrom::bench::RunOutput2JobBenchmarks(rounds);
    return 0;
}
