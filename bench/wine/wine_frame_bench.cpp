// Prints the library's own cost per frame under Wine, beside the conversion
// kernels alone, and, given a Cinepak clip, a transcode with and without
// read-ahead. Usage:
//   wine_frame_bench.exe [rounds [CLIP.avi [transcode rounds [output folder]]]]
// (0 rounds runs the transcode alone).

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "pixels/cpu_features.hpp"
#include "wine_bench_timing.hpp"

int main(int argc, char** argv) {
    using namespace kestrom::aviutl::plugins::kernels;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    std::printf("Under Wine, 32-bit, kernels use %s; best of %d rounds, times per frame.\n",
                KernelIsaName(ActiveKernelIsa()), rounds);
    // 0 rounds: the transcode alone.
    if (rounds > 0) {
        kestrom::bench::RunFrameReadBenchmarks(rounds);
        kestrom::bench::RunDecodedReadBenchmarks(rounds);
        kestrom::bench::RunOutputJobBenchmarks(rounds);
    }
    if (argc > 2) {
        wchar_t clip[MAX_PATH * 4];
        wchar_t folder[MAX_PATH * 4] = L"";
        ::MultiByteToWideChar(CP_ACP, 0, argv[2], -1, clip, MAX_PATH * 4);
        if (argc > 4) ::MultiByteToWideChar(CP_ACP, 0, argv[4], -1, folder, MAX_PATH * 4);
        kestrom::bench::RunTranscodeBenchmarks(argc > 3 ? std::atoi(argv[3]) : 9, clip, folder);
    }
    return 0;
}
