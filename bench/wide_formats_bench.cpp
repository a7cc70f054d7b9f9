// The PA64, HF64 and sample conversions: the library's own, through their
// public functions ("kestrom" in the chosen instruction set, and
// "kestrom_avx2" / "kestrom_avx512" in those sets where they are not the
// chosen one, as kestrom_kernels_bench.cpp does), and libyuv's where it does
// the same job.
//
// - bgr_to_pa64: libyuv's RGB24ToARGB then ARGBToAB64 (which widens each
//   byte as v * 257) give exactly the library's bytes, in two passes through
//   a BGRA frame.
// - pa64_to_bgra: libyuv's AB64ToARGB (the top 8 bits of each channel) then
//   ARGBUnattenuate do the same job less exactly: they un-premultiply the
//   8-bit values, where the library divides the 16-bit ones and rounds.
// - hf64_to_bgra, bgr_to_hf64, pcm16_to_float: libyuv has no conversion of
//   these layouts (its half-float functions work on single planes).

#include <functional>

#if KESTROM_BENCH_LIBYUV
#include <libyuv.h>
#endif

#include "bench_cases.hpp"
#include "pixels/cpu_features.hpp"
#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_pa64.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/hf64_to_bgra.hpp"
#include "pixels/pa64_to_bgra.hpp"
#include "pixels/pcm16_to_float.hpp"

namespace kestrom::bench {
namespace {

using namespace kestrom::aviutl::plugins::kernels;
using Convert = std::function<bool(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, FrameSize size)>;

// `isa`: the set the library's conversion runs in; other libraries leave the
// chosen one.
void Register(const std::string& caseName, const char* implementation, Convert convert,
              KernelIsa isa = ActiveKernelIsa()) {
    const BenchCase& c = FindCase(caseName);
    RegisterForSizes(caseName, implementation, [&c, convert, isa](benchmark::State& state, FrameSize size) {
        const KernelIsa chosen = ActiveKernelIsa();
        SelectKernelIsaForTesting(isa);
        const FrameBuffer& src = RandomBytes(static_cast<std::size_t>(c.inBytes(size.width, size.height)), 2);
        FrameBuffer& dst = Destination(static_cast<std::size_t>(c.outBytes(size.width, size.height)));
        for (auto _ : state) {
            if (!convert(src.span(), dst.span(), size)) state.SkipWithError("the conversion refused the frame");
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        SelectKernelIsaForTesting(chosen);
        CountFrames(state, c, size);
    });
}

void RegisterKestrom(const std::string& caseName, Convert convert) {
    const KernelIsa chosen = ActiveKernelIsa();
    Register(caseName, "kestrom", convert, chosen);
    const struct {
        const char* name;
        KernelIsa isa;
    } sets[] = {{"kestrom_avx2", KernelIsa::Avx2}, {"kestrom_avx512", KernelIsa::Avx512}};
    for (const auto& set : sets) {
        if (set.isa != chosen && static_cast<int>(set.isa) <= static_cast<int>(SupportedKernelIsa())) {
            Register(caseName, set.name, convert, set.isa);
        }
    }
}

#if KESTROM_BENCH_LIBYUV

int Pixels(std::int64_t bytes) { return static_cast<int>(bytes); }

void RegisterLibyuv() {
    Register("bgr_to_pa64", "libyuv", [](auto src, auto dst, FrameSize s) {
        FrameBuffer& bgra = Destination(static_cast<std::size_t>(BgraStride(s.width) * s.height) + 1);
        libyuv::RGB24ToARGB(src.data(), Pixels(BgrStride(s.width)), bgra.data(), Pixels(BgraStride(s.width)), s.width,
                            s.height);
        libyuv::ARGBToAB64(bgra.data(), Pixels(BgraStride(s.width)), reinterpret_cast<std::uint16_t*>(dst.data()),
                           Pixels(Rgba64Stride(s.width) / 2), s.width, s.height);
        return true;
    });
    Register("pa64_to_bgra", "libyuv", [](auto src, auto dst, FrameSize s) {
        libyuv::AB64ToARGB(reinterpret_cast<const std::uint16_t*>(src.data()), Pixels(Rgba64Stride(s.width) / 2),
                           dst.data(), Pixels(BgraStride(s.width)), s.width, s.height);
        libyuv::ARGBUnattenuate(dst.data(), Pixels(BgraStride(s.width)), dst.data(), Pixels(BgraStride(s.width)),
                                s.width, s.height);
        return true;
    });
}

#endif

}  // namespace

void RegisterWideFormatBenchmarks() {
    RegisterKestrom("pa64_to_bgra", [](auto src, auto dst, FrameSize s) { return Pa64ToBgra(src, dst, s.width, s.height); });
    RegisterKestrom("hf64_to_bgra", [](auto src, auto dst, FrameSize s) { return Hf64ToBgra(src, dst, s.width, s.height); });
    RegisterKestrom("bgr_to_pa64", [](auto src, auto dst, FrameSize s) { return BgrToPa64(src, dst, s.width, s.height); });
    RegisterKestrom("bgr_to_hf64", [](auto src, auto dst, FrameSize s) { return BgrToHf64(src, dst, s.width, s.height); });
    RegisterKestrom("pcm16_to_float", [](auto src, auto dst, FrameSize s) {
        return Pcm16ToFloat(src, dst, std::int64_t{s.width} * s.height);
    });
#if KESTROM_BENCH_LIBYUV
    RegisterLibyuv();
#endif
}

}  // namespace kestrom::bench
