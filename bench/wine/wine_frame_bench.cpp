// Prints the library's own cost per frame under Wine, beside the conversion
// kernels alone. Usage: wine_frame_bench.exe [rounds]

#include <cstdio>
#include <cstdlib>

#include "pixels/cpu_features.hpp"
#include "wine_bench_timing.hpp"

int main(int argc, char** argv) {
    using namespace kestrom::aviutl::plugins::kernels;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    std::printf("Under Wine, 32-bit, kernels use %s; best of %d rounds, times per frame.\n",
                KernelIsaName(ActiveKernelIsa()), rounds);
    kestrom::bench::RunFrameReadBenchmarks(rounds);
    kestrom::bench::RunDecodedReadBenchmarks(rounds);
    kestrom::bench::RunOutputJobBenchmarks(rounds);
    return 0;
}
