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
#include "bench_output_job.hpp"
#include "support/test_output2_dll.hpp"
#include "wine_bench_timing.hpp"

namespace kestrom::bench {
namespace {

using namespace kestrom::aviutl::plugins;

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
    // The benchmark holds the module, so the plug-in's state survives the
    // library's unloads between jobs.
    testing::SteeredOutputDll<testing::SecondGenerationTestOutput> dll;
    auto& control = dll.Control();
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
        OutputPlugin plugin(dll.Path().c_str());
        BenchOutputInfo info(w, h, L"C:\\kestrom-bench.mp4");
        for (const Format& format : formats) {
            std::vector<std::uint8_t> out(static_cast<std::size_t>(format.bytesPerFrame));
            const auto job = [&](std::int32_t frames) {
                dll.Script({testing::TestOutput2Step{testing::kOp2Frames, 0, frames - 1,
                                                     static_cast<std::int32_t>(format.code), 0}});
                dll.ClearLog();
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
