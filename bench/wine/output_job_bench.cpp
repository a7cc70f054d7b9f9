// An output job's cost per frame (OutputPlugin::Execute) with the test
// output plug-in asking for every frame as YUY2, beside the conversion kernel
// alone. Two jobs of different lengths cancel the job's fixed costs (loading
// the plug-in, setting up and ending the job): their difference divided by
// the difference in frames is the cost of one frame, kernel included.

#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "pixels/frame_layouts.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "pixels/bgr_to_yuy2.hpp"
#include "bench_output_job.hpp"
#include "support/test_output_dll.hpp"
#include "wine_bench_timing.hpp"

namespace kestrom::bench {
namespace {

using namespace kestrom::aviutl::plugins;

constexpr std::uint32_t kYuy2 = 0x32595559;

}  // namespace

void RunOutputJobBenchmarks(int rounds) {
    constexpr std::int32_t w = 1920, h = 1080;
    constexpr std::int32_t shortJob = 10, longJob = 60;
    // The benchmark holds the module, so the plug-in's state survives the
    // library's unloads between jobs.
    testing::SteeredOutputDll<testing::FirstGenerationTestOutput> dll;
    auto& control = dll.Control();
    // The plug-in checksums and keeps a single byte of each frame, so that
    // its own work stays negligible.
    control.frameCaptureBytes = 1;

    {
        OutputPlugin plugin(dll.Path().c_str());
        BenchOutputInfo info(w, h, L"C:\\kestrom-bench.avi");
        std::vector<std::uint8_t> yuy2(static_cast<std::size_t>(kernels::Yuy2Stride(w)) * h);
        const auto job = [&](std::int32_t frames) {
            dll.Script({testing::TestOutputStep{testing::kOpFrames, 0, frames - 1, static_cast<std::int32_t>(kYuy2), 0}});
            dll.ClearLog();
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
}

}  // namespace kestrom::bench
