// The library's own kernels, through their public functions: "kestrom" with
// whichever instruction set the process chose (KESTROM_KERNELS_ISA pins one),
// and "kestrom_avx2" / "kestrom_avx512" with that set, for each of the two
// the processor has that is not the chosen one, so that scripts/bench can
// show them side by side.

#include <functional>
#include <vector>

#include "bench_cases.hpp"
#include "pixels/cpu_features.hpp"
#include "pixels/dib_to_bgra.hpp"
#include "pixels/flip_rows.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/yc48_to_bgra.hpp"
#include "pixels/yuy2_to_bgra.hpp"
#include "pixels/bgr_to_bottom_up.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"

namespace kestrom::bench {
namespace {

using namespace kestrom::aviutl::plugins::kernels;
using Convert = std::function<bool(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, FrameSize size)>;

// One column of the comparison: the name that goes into the benchmark's name, and the instruction
// set that must be active while it runs.
struct Implementation {
    const char* name;
    KernelIsa isa;
};

// Finds out which sets can be used by trying to select them: a set whose selection returns false
// gets no entry. With Avx512 chosen and Avx2 selectable, the result is "kestrom" (Avx512) and
// "kestrom_avx2"; the chosen set is not listed twice.
std::vector<Implementation> Implementations() {
    const KernelIsa chosen = ActiveKernelIsa();
    std::vector<Implementation> implementations{{"kestrom", chosen}};
    if (chosen != KernelIsa::Avx2 && SelectKernelIsaForTesting(KernelIsa::Avx2)) {
        implementations.push_back({"kestrom_avx2", KernelIsa::Avx2});
    }
    if (chosen != KernelIsa::Avx512 && SelectKernelIsaForTesting(KernelIsa::Avx512)) {
        implementations.push_back({"kestrom_avx512", KernelIsa::Avx512});
    }
    // Undoes the probing. Otherwise the last set that could be selected would stay active, and
    // later calls of ActiveKernelIsa, here and in the wide-format registration, would take it for
    // the chosen one.
    SelectKernelIsaForTesting(chosen);
    return implementations;
}

// Registers one conversion for every implementation at both frame sizes. The list of
// implementations is static, so the sets are probed only on the first call.
void Register(const std::string& caseName, Convert convert) {
    const BenchCase& c = FindCase(caseName);
    static const std::vector<Implementation> implementations = Implementations();
    for (const Implementation& implementation : implementations) {
        const KernelIsa isa = implementation.isa;
        // The callback runs long after this function has returned. It can hold the case by
        // reference because the table is static and constant, but it needs its own copies of the
        // conversion and the set.
        RegisterForSizes(caseName, implementation.name, [&c, convert, isa](benchmark::State& state, FrameSize size) {
            // The active set is shared by the whole process, so it is switched when the benchmark
            // runs, not when it is registered, and put back after the loop. The flip benchmark
            // selects no set itself and relies on this.
            const KernelIsa chosen = ActiveKernelIsa();
            SelectKernelIsaForTesting(isa);
            // Both buffers are fetched before the loop, so making them is not part of the measured
            // time.
            const FrameBuffer& src = RandomBytes(static_cast<std::size_t>(c.inBytes(size.width, size.height)), 2);
            FrameBuffer& dst = Destination(static_cast<std::size_t>(c.outBytes(size.width, size.height)));
            for (auto _ : state) {
                if (!convert(src.span(), dst.span(), size)) state.SkipWithError("the conversion refused the frame");
                // These two calls make the compiler assume that the output is read after each
                // pass, so it cannot drop the writes or merge the iterations.
                benchmark::DoNotOptimize(dst.data());
                benchmark::ClobberMemory();
            }
            SelectKernelIsaForTesting(chosen);
            CountFrames(state, c, size);
        });
    }
}

// The same palette is passed for every format, indexed or not. It is a static reference to a
// buffer that RandomBytes keeps, so the callback can use it without capturing it.
void RegisterDib(const std::string& caseName, DibPixelFormat format, bool topDown = true) {
    static const FrameBuffer& palette = RandomBytes(1024, 3);
    Register(caseName, [format, topDown](auto src, auto dst, FrameSize size) {
        return DibToBgra({src, palette.span(), size.width, size.height, topDown, format}, dst);
    });
}

}  // namespace

// Each name given here must exist in the case table, because the table supplies the buffer sizes.
// The conversion passed with it must return whether it accepted the frame, since Register turns a
// false into a benchmark error.
void RegisterKestromBenchmarks() {
    Register("yuy2_to_bgra_full",
             [](auto src, auto dst, FrameSize s) { return Yuy2ToBgra(src, dst, s.width, s.height, Yuy2Range::Full); });
    Register("yuy2_to_bgra_compressed", [](auto src, auto dst, FrameSize s) {
        return Yuy2ToBgra(src, dst, s.width, s.height, Yuy2Range::Compressed);
    });
    Register("yc48_to_bgra", [](auto src, auto dst, FrameSize s) { return Yc48ToBgra(src, dst, s.width, s.height); });
    RegisterDib("dib_indexed1_to_bgra", DibPixelFormat::Indexed1);
    RegisterDib("dib_indexed4_to_bgra", DibPixelFormat::Indexed4);
    RegisterDib("dib_indexed8_to_bgra", DibPixelFormat::Indexed8);
    RegisterDib("dib_rgb555_to_bgra", DibPixelFormat::Rgb555);
    RegisterDib("dib_rgb565_to_bgra", DibPixelFormat::Rgb565);
    RegisterDib("dib_argb1555_to_bgra", DibPixelFormat::Argb1555);
    RegisterDib("dib_rgb24_to_bgra", DibPixelFormat::Rgb24);
    RegisterDib("dib_rgb32_to_bgra", DibPixelFormat::Rgb32);
    RegisterDib("dib_argb32_to_bgra", DibPixelFormat::Argb32);
    RegisterDib("dib_argb32_bottom_up_to_bgra", DibPixelFormat::Argb32, false);
    {
        // In place: the source bytes are only the frame's size; the flip
        // works on a copy made once, flipped again and again.
        const BenchCase& c = FindCase("flip_bgra_rows_in_place");
        // Goes round Register because there is one buffer instead of a source and a target. It
        // therefore has only the "kestrom" row, run in whichever set is active.
        RegisterForSizes(c.name, "kestrom", [&c](benchmark::State& state, FrameSize size) {
            // This is the shared buffer for that size, so it starts with zeroes or with the output
            // of an earlier conversion to BGRA.
            FrameBuffer& image = Destination(static_cast<std::size_t>(BgraStride(size.width) * size.height));
            // One row of scratch space. Its size differs from the image's as long as the frame has
            // more than one row, and this is what keeps Destination from returning the same buffer
            // for both.
            FrameBuffer& scratch = Destination(static_cast<std::size_t>(BgraStride(size.width)));
            for (auto _ : state) {
                if (!FlipRowsInPlace(image.span(), static_cast<std::int32_t>(BgraStride(size.width)), size.height,
                                     scratch.span())) {
                    state.SkipWithError("the flip refused the frame");
                }
                benchmark::DoNotOptimize(image.data());
                benchmark::ClobberMemory();
            }
            // The case lists the frame as both input and output, so each flip counts twice the
            // frame's bytes.
            CountFrames(state, c, size);
        });
    }
    Register("bgr_to_bottom_up_bgr",
             [](auto src, auto dst, FrameSize s) { return BgrToBottomUpBgr(src, dst, s.width, s.height); });
    Register("bgr_to_yc48", [](auto src, auto dst, FrameSize s) { return BgrToYc48(src, dst, s.width, s.height); });
    Register("bgra_to_yc48", [](auto src, auto dst, FrameSize s) {
        return BgraToYc48(src, dst, s.width, s.height, Yc48Stride(s.width));
    });
    // BGRA to YC48 and back through a scratch frame, as the filter backend
    // does around a filter that changes nothing.
    Register("bgra_yc48_round_trip", [](auto src, auto dst, FrameSize s) {
        // Looked up on every pass, inside the timed loop, but allocated only if no earlier
        // benchmark asked for this size. Its bytes are not in the reported throughput, which
        // covers just the BGRA read and the BGRA written.
        FrameBuffer& yc = Destination(static_cast<std::size_t>(Yc48Stride(s.width) * s.height));
        // The way back runs only if the first conversion accepted the frame, so a refusal by
        // either one is reported.
        return BgraToYc48(src, yc.span(), s.width, s.height, Yc48Stride(s.width)) &&
               Yc48ToBgra(yc.span(), dst, s.width, s.height);
    });
    for (Yuy2Range range : {Yuy2Range::Full, Yuy2Range::Compressed}) {
        for (Yuy2Chroma chroma : {Yuy2Chroma::Left, Yuy2Chroma::Right, Yuy2Chroma::Average}) {
            // Compressed with Average gives "bgr_to_yuy2_compressed_average". Any chroma value
            // other than Left and Right is named "_average", so a new one would need its own
            // branch here and its own case in the table.
            const std::string name = std::string("bgr_to_yuy2_") + (range == Yuy2Range::Full ? "full" : "compressed") +
                                     (chroma == Yuy2Chroma::Left    ? "_left"
                                      : chroma == Yuy2Chroma::Right ? "_right"
                                                                    : "_average");
            Register(name, [range, chroma](auto src, auto dst, FrameSize s) {
                return BgrToYuy2(src, dst, s.width, s.height, range, chroma);
            });
        }
    }
}

}  // namespace kestrom::bench
