/*
 * Builds the table of conversions with their per-frame byte counts, keeps the buffers they run on,
 * and starts the benchmark program. main registers the benchmarks first and only then runs them:
 * registration looks cases up by name and stores callbacks, which later fetch sources from
 * RandomBytes and targets from Destination and report through CountFrames. The table and both
 * buffer caches are function-local statics, filled on first use and kept until the program exits,
 * so callbacks may hold references into them.
 */
#include "bench_cases.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

#include "pixels/cpu_features.hpp"
#include "pixels/frame_layouts.hpp"

namespace kestrom::bench {
namespace {

using namespace kestrom::aviutl::plugins::kernels;

std::int64_t Yuy2Bytes(int w, int h) { return Yuy2Stride(w) * h; }
std::int64_t Yc48Bytes(int w, int h) { return Yc48Stride(w) * h; }
std::int64_t BgraBytes(int w, int h) { return BgraStride(w) * h; }
std::int64_t BgrBytes(int w, int h) { return BgrStride(w) * h; }
// The depth is a template argument so that each depth yields a plain function whose address fits
// BenchCase. Formats of equal depth, such as the three 16-bit ones, share one.
template <int bits>
std::int64_t DibBytes(int w, int h) {
    return DibStride(bits, w) * h;
}

// PA64, HF64 and sample conversions; a "frame" of samples holds one per
// pixel (1920x1080: some 43 s of 48 kHz stereo).
std::int64_t Rgba64Bytes(int w, int h) { return Rgba64Stride(w) * h; }
// The 64-bit factor comes first, so the whole product is computed in 64 bits: 1920x1080 gives 2 *
// 2,073,600 = 4,147,200 bytes, and twice that as floats.
std::int64_t Pcm16Bytes(int w, int h) { return std::int64_t{2} * w * h; }
std::int64_t FloatBytes(int w, int h) { return std::int64_t{4} * w * h; }

void AddWideFormatCases(std::vector<BenchCase>& cases) {
    cases.push_back({"pa64_to_bgra", &Rgba64Bytes, &BgraBytes});
    cases.push_back({"hf64_to_bgra", &Rgba64Bytes, &BgraBytes});
    cases.push_back({"bgr_to_pa64", &BgrBytes, &Rgba64Bytes});
    cases.push_back({"bgr_to_hf64", &BgrBytes, &Rgba64Bytes});
    cases.push_back({"pcm16_to_float", &Pcm16Bytes, &FloatBytes});
}

std::vector<BenchCase> MakeCases() {
    std::vector<BenchCase> cases = {
        {"yuy2_to_bgra_full", &Yuy2Bytes, &BgraBytes},
        {"yuy2_to_bgra_compressed", &Yuy2Bytes, &BgraBytes},
        {"yc48_to_bgra", &Yc48Bytes, &BgraBytes},
        {"dib_indexed1_to_bgra", &DibBytes<1>, &BgraBytes},
        {"dib_indexed4_to_bgra", &DibBytes<4>, &BgraBytes},
        {"dib_indexed8_to_bgra", &DibBytes<8>, &BgraBytes},
        {"dib_rgb555_to_bgra", &DibBytes<16>, &BgraBytes},
        {"dib_rgb565_to_bgra", &DibBytes<16>, &BgraBytes},
        {"dib_argb1555_to_bgra", &DibBytes<16>, &BgraBytes},
        {"dib_rgb24_to_bgra", &DibBytes<24>, &BgraBytes},
        {"dib_rgb32_to_bgra", &DibBytes<32>, &BgraBytes},
        {"dib_argb32_to_bgra", &DibBytes<32>, &BgraBytes},
        {"dib_argb32_bottom_up_to_bgra", &DibBytes<32>, &BgraBytes},
        {"flip_bgra_rows_in_place", &BgraBytes, &BgraBytes},
        {"bgr_to_bottom_up_bgr", &BgrBytes, &BgrBytes},
        {"bgr_to_yc48", &BgrBytes, &Yc48Bytes},
        // A first-generation filter's frame: in and out of YC48.
        {"bgra_to_yc48", &BgraBytes, &Yc48Bytes},
        {"bgra_yc48_round_trip", &BgraBytes, &BgraBytes},
    };
    // RegisterKestromBenchmarks spells these six names again from its own enums, so a change to
    // the parts or their order must be made in both places.
    for (const char* range : {"full", "compressed"}) {
        for (const char* chroma : {"left", "right", "average"}) {
            cases.push_back({std::string("bgr_to_yuy2_") + range + "_" + chroma, &BgrBytes, &Yuy2Bytes});
        }
    }
    AddWideFormatCases(cases);
    return cases;
}

}  // namespace

const std::vector<BenchCase>& BenchCases() {
    static const std::vector<BenchCase> cases = MakeCases();
    return cases;
}

const BenchCase& FindCase(const std::string& name) {
    for (const BenchCase& c : BenchCases()) {
        if (c.name == name) return c;
    }
    // Register looks its case up before it registers anything, so a misspelt name fails at
    // start-up and not in the middle of a run.
    throw std::invalid_argument("no benchmark case " + name);
}

std::string BenchName(const std::string& caseName, const char* implementation, FrameSize size) {
    return caseName + "/" + implementation + "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
}

namespace {

FrameBuffer MakeRandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 engine(seed);
    FrameBuffer frame(size);
    std::uint8_t* bytes = frame.data();
    // Each draw fills four bytes, lowest first: 0x11223344 is stored as 44 33 22 11. With size 10
    // this loop fills bytes 0 to 7, and the next one, starting at 10 & ~3 = 8, takes one draw each
    // for bytes 8 and 9.
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::uint32_t word = engine();
        for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    for (std::size_t i = size & ~std::size_t{3}; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(engine());
    return frame;
}

}  // namespace

const FrameBuffer& RandomBytes(std::size_t size, std::uint32_t seed) {
    static std::map<std::pair<std::size_t, std::uint32_t>, std::unique_ptr<FrameBuffer>> frames;
    auto& frame = frames[{size, seed}];
    if (!frame) frame = std::make_unique<FrameBuffer>(MakeRandomBytes(size, seed));
    return *frame;
}

// Equal sizes get the same buffer, holding whatever its last user left there; it is zeroed only
// when made. A caller that needs two buffers at once must ask for two different sizes.
FrameBuffer& Destination(std::size_t size) {
    static std::map<std::size_t, std::unique_ptr<FrameBuffer>> frames;
    auto& frame = frames[size];
    if (!frame) {
        frame = std::make_unique<FrameBuffer>(size);
        std::fill(frame->data(), frame->data() + size, std::uint8_t{0});
    }
    return *frame;
}

// Call this after the timing loop, when state.iterations() is the number of frames done. The bytes
// follow the case, not the implementation: pcm16_to_float at 1920x1080 counts 4,147,200 +
// 8,294,400 = 12,441,600 per frame, even for the memcpy that moves half of that.
void CountFrames(benchmark::State& state, const BenchCase& c, FrameSize size) {
    const std::int64_t bytes = c.inBytes(size.width, size.height) + c.outBytes(size.width, size.height);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

}  // namespace kestrom::bench

int main(int argc, char** argv) {
    using namespace kestrom::aviutl::plugins::kernels;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("kestrom_kernel_isa", KernelIsaName(ActiveKernelIsa()));
    kestrom::bench::RegisterKestromBenchmarks();
    kestrom::bench::RegisterWideFormatBenchmarks();
    kestrom::bench::RegisterMemcpyBenchmarks();
    kestrom::bench::RegisterOtherLibraryBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
