// The limits: memcpy of as many bytes as the conversion reads plus writes
// ("memcpy"), and memcpy of half as many ("memcpy_same_traffic"), which reads
// and writes as much memory in all as the conversion does.

#include <cstring>

#include "bench_cases.hpp"

namespace kestrom::bench {
namespace {

void RegisterCopy(const BenchCase& c, const char* implementation, int divisor) {
    RegisterForSizes(c.name, implementation, [&c, divisor](benchmark::State& state, FrameSize size) {
        const auto bytes = static_cast<std::size_t>(
            (c.inBytes(size.width, size.height) + c.outBytes(size.width, size.height)) / divisor);
        const FrameBuffer& src = RandomBytes(bytes, 1);
        FrameBuffer& dst = Destination(bytes);
        for (auto _ : state) {
            std::memcpy(dst.data(), src.data(), bytes);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        CountFrames(state, c, size);
    });
}

}  // namespace

void RegisterMemcpyBenchmarks() {
    for (const BenchCase& c : BenchCases()) {
        RegisterCopy(c, "memcpy", 1);
        RegisterCopy(c, "memcpy_same_traffic", 2);
    }
}

}  // namespace kestrom::bench
