#pragma once

// The conversions the benchmarks measure, with the bytes each reads and
// writes per frame, and the naming every implementation's benchmark follows:
// "<case>/<implementation>/<width>x<height>", so that scripts/bench can put
// the kernel, memcpy of the same bytes and the other libraries side by side.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrom::bench {

struct FrameSize {
    int width, height;
};
inline constexpr FrameSize kFrameSizes[] = {{1920, 1080}, {3840, 2160}};

struct BenchCase {
    std::string name;
    std::int64_t (*inBytes)(int width, int height);
    std::int64_t (*outBytes)(int width, int height);
};

const std::vector<BenchCase>& BenchCases();
const BenchCase& FindCase(const std::string& name);

std::string BenchName(const std::string& caseName, const char* implementation, FrameSize size);

// Deterministic noise, so runs convert the same pictures.
std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed);

// Reports the case's bytes (read plus written) per frame as the throughput.
void CountFrames(benchmark::State& state, const BenchCase& c, FrameSize size);

// Registers a benchmark under BenchName for both frame sizes.
template <typename Body>
void RegisterForSizes(const std::string& caseName, const char* implementation, Body body) {
    for (FrameSize size : kFrameSizes) {
        benchmark::RegisterBenchmark(BenchName(caseName, implementation, size).c_str(),
                                     [body, size](benchmark::State& state) { body(state, size); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
}

void RegisterKestromBenchmarks();
void RegisterMemcpyBenchmarks();
void RegisterOtherLibraryBenchmarks();

}  // namespace kestrom::bench
