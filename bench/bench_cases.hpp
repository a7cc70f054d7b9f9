#pragma once

// The conversions the benchmarks measure, with the bytes each reads and
// writes per frame, and the naming every implementation's benchmark follows:
// "<case>/<implementation>/<width>x<height>", so that scripts/bench can put
// the kernel, memcpy of the same bytes and the other libraries side by side.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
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

// A frame buffer starting on a page boundary. Every benchmark's buffers start
// alike, so that no implementation meets (or escapes) the slowdowns some
// copy routines show for particular distances between source and
// destination.
class FrameBuffer {
public:
    explicit FrameBuffer(std::size_t size) : _store(size + kPage), _size(size) {}
    std::uint8_t* data() {
        const auto address = reinterpret_cast<std::uintptr_t>(_store.data());
        return _store.data() + ((kPage - address % kPage) % kPage);
    }
    const std::uint8_t* data() const { return const_cast<FrameBuffer*>(this)->data(); }
    std::size_t size() const { return _size; }
    std::span<std::uint8_t> span() { return {data(), _size}; }
    std::span<const std::uint8_t> span() const { return {data(), _size}; }

private:
    static constexpr std::size_t kPage = 4096;
    std::vector<std::uint8_t> _store;
    std::size_t _size;
};

// Deterministic noise, so runs convert the same pictures. Made once per size
// and seed and kept: repetitions of a benchmark then cost no set-up.
const FrameBuffer& RandomBytes(std::size_t size, std::uint32_t seed);

// A destination of `size` bytes, kept like the sources, so its pages are
// already touched when a repetition starts.
FrameBuffer& Destination(std::size_t size);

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
void RegisterWideFormatBenchmarks();
void RegisterMemcpyBenchmarks();
void RegisterOtherLibraryBenchmarks();

}  // namespace kestrom::bench
