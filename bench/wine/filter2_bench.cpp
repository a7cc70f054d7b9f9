// A second-generation filter's frame at 1080p (FilterPlugin::ProcessImage in
// the 64-bit build, both the returning form and the one that reuses the
// caller's image) through a filter that only copies the picture out and
// back, beside that copy alone (the filter's own work: two copies of the
// frame), in process and through a host process. The library's own cost
// is the difference; goals: under 5% of the filter's own time in process,
// at most 1.15x the in-process time through the host.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/filter_plugin.hpp"
#include "support/beside_exe.hpp"
#include "wine_bench_timing.hpp"

int main(int argc, char** argv) {
    using namespace kestrom::aviutl::plugins;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    constexpr std::int32_t w = 1920, h = 1080;
    const std::size_t bytes = std::size_t{w} * h * 4;
    std::vector<std::uint8_t> frame(bytes);
    for (std::size_t i = 0; i < bytes; ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> a(bytes), b(bytes);

    const std::wstring path = kestrom::aviutl::plugins::testing::BesideExe(L"test_filter2_copy.auf2");
    PluginHostOptions hosted;
    hosted.hosting = PluginHosting::OutOfProcess;
    FilterPlugin inProcess(path);
    FilterPlugin outOfProcess(path, 0, hosted);
    // The reusing form, as a frame loop calls it: one image per filter, handed in again each frame.
    FilterImage inProcessImage, outOfProcessImage;
    const auto times = kestrom::bench::BestOfRounds(
        {
            [&] {
                std::memcpy(a.data(), frame.data(), bytes);
                std::memcpy(b.data(), a.data(), bytes);
            },
            [&] { inProcess.ProcessImage(frame, w, h); },
            [&] { outOfProcess.ProcessImage(frame, w, h); },
            [&] { inProcess.ProcessImage(frame, w, h, {}, inProcessImage); },
            [&] { outOfProcess.ProcessImage(frame, w, h, {}, outOfProcessImage); },
        },
        rounds);
    const auto own = [&](double t) { return 100.0 * (t - times[0]) / times[0]; };
    std::printf("second-generation filter frame, 1920x1080 BGRA, copy-only filter (best of %d)\n", rounds);
    std::printf("  the filter's own work (two copies)  %7.3f ms\n", times[0]);
    std::printf("                                      a new image each call        the caller's image reused\n");
    std::printf("  in process                          %7.3f ms  own cost %+7.1f%%   %7.3f ms  own cost %+7.1f%%   "
                "(goal < 5%% of the filter's)\n",
                times[1], own(times[1]), times[3], own(times[3]));
    std::printf("  through a host process              %7.3f ms  %5.2fx in process  %7.3f ms  %5.2fx in process  "
                "(goal <= 1.15x)\n",
                times[2], times[2] / times[1], times[4], times[4] / times[3]);
    return 0;
}
