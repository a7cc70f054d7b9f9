// The limit: memcpy of as many bytes as the conversion reads plus writes.

#include <cstring>

#include "bench_cases.hpp"

namespace kestrom::bench {

void RegisterMemcpyBenchmarks() {
    for (const BenchCase& c : BenchCases()) {
        RegisterForSizes(c.name, "memcpy", [&c](benchmark::State& state, FrameSize size) {
            const auto bytes =
                static_cast<std::size_t>(c.inBytes(size.width, size.height) + c.outBytes(size.width, size.height));
            const std::vector<std::uint8_t> src = RandomBytes(bytes, 1);
            std::vector<std::uint8_t> dst(bytes);
            for (auto _ : state) {
                std::memcpy(dst.data(), src.data(), bytes);
                benchmark::DoNotOptimize(dst.data());
                benchmark::ClobberMemory();
            }
            CountFrames(state, c, size);
        });
    }
}

}  // namespace kestrom::bench
