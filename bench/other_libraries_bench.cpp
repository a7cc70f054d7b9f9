// Other libraries' versions of the same conversions, where they have one:
// libyuv and FFmpeg's libswscale. Neither computes the library's exact
// formulas; they are here for speed. libyuv's ARGBToYUY2 reads 32-bit pixels
// where the library reads 24-bit ones.

#include "bench_cases.hpp"

#if KESTROM_BENCH_LIBYUV
#include <libyuv.h>
#endif

#if KESTROM_BENCH_SWSCALE
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#endif

#include "pixels/frame_layouts.hpp"

namespace kestrom::bench {
namespace {

using namespace kestrom::aviutl::plugins::kernels;

#if KESTROM_BENCH_LIBYUV

// A libyuv call with source and destination strides.
using LibyuvConvert = int (*)(const std::uint8_t*, int, std::uint8_t*, int, int, int);

// `srcStride`/`dstStride` give the row bytes; a negative height makes libyuv
// read the source bottom-up.
void RegisterLibyuv(const std::string& caseName, LibyuvConvert convert, std::int64_t (*srcStride)(std::int64_t),
                    std::int64_t (*dstStride)(std::int64_t), bool bottomUp = false) {
    const BenchCase& c = FindCase(caseName);
    // Everything is copied into the body except the case, which lives in the table for the whole
    // run.
    RegisterForSizes(caseName, "libyuv", [=, &c](benchmark::State& state, FrameSize size) {
        // Row sizes come from the caller and not from the case, since libyuv's pixel format may
        // differ: for bgr_to_yuy2 the source rows are BGRA, while the case counts 24-bit ones.
        const int srcRow = static_cast<int>(srcStride(size.width));
        const int dstRow = static_cast<int>(dstStride(size.width));
        const FrameBuffer& src = RandomBytes(static_cast<std::size_t>(srcRow) * size.height, 2);
        FrameBuffer& dst = Destination(static_cast<std::size_t>(dstRow) * size.height);
        for (auto _ : state) {
            // For a bottom-up source only the height's sign changes, 1080 becoming -1080. The
            // pointer still names the start of the buffer and the stride stays positive; libyuv
            // finds the last row itself.
            convert(src.data(), srcRow, dst.data(), dstRow, size.width, bottomUp ? -size.height : size.height);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        // Counts the case's bytes, not those of the rows above, so that throughput stays in
        // proportion to frames per second across implementations.
        CountFrames(state, c, size);
    });
}

// These wrappers give every stride function the one-argument signature RegisterLibyuv takes;
// Dib16Row also fixes the bit depth.
std::int64_t Yuy2Row(std::int64_t w) { return Yuy2Stride(w); }
std::int64_t BgraRow(std::int64_t w) { return BgraStride(w); }
std::int64_t BgrRow(std::int64_t w) { return BgrStride(w); }
std::int64_t Dib16Row(std::int64_t w) { return DibStride(16, w); }

// CopyPlane takes the row width in bytes and returns nothing.
int CopyBgrRows(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int width, int height) {
    // The width is the full row stride, so any padding is copied as well. A negative height is
    // passed on, which is what turns the rows over.
    libyuv::CopyPlane(src, srcStride, dst, dstStride, static_cast<int>(BgrStride(width)), height);
    return 0;
}

// libyuv names its formats by the little-endian word, so its ARGB is B, G, R, A in memory, the
// library's BGRA. YUY2ToARGB takes no range, so both yuy2_to_bgra cases time the same call.
void RegisterLibyuvBenchmarks() {
    RegisterLibyuv("yuy2_to_bgra_full", &libyuv::YUY2ToARGB, &Yuy2Row, &BgraRow);
    RegisterLibyuv("yuy2_to_bgra_compressed", &libyuv::YUY2ToARGB, &Yuy2Row, &BgraRow);
    RegisterLibyuv("dib_rgb24_to_bgra", &libyuv::RGB24ToARGB, &BgrRow, &BgraRow);
    RegisterLibyuv("dib_rgb565_to_bgra", &libyuv::RGB565ToARGB, &Dib16Row, &BgraRow);
    RegisterLibyuv("dib_argb1555_to_bgra", &libyuv::ARGB1555ToARGB, &Dib16Row, &BgraRow);
    RegisterLibyuv("dib_argb32_to_bgra", &libyuv::ARGBCopy, &BgraRow, &BgraRow);
    RegisterLibyuv("dib_argb32_bottom_up_to_bgra", &libyuv::ARGBCopy, &BgraRow, &BgraRow, true);
    RegisterLibyuv("bgr_to_bottom_up_bgr", &CopyBgrRows, &BgrRow, &BgrRow, true);
    // ARGBToYUY2 has no range or chroma argument either: all six cases time one call, so that each
    // has a libyuv figure beside it.
    for (const char* range : {"full", "compressed"}) {
        for (const char* chroma : {"left", "right", "average"}) {
            RegisterLibyuv(std::string("bgr_to_yuy2_") + range + "_" + chroma, &libyuv::ARGBToYUY2, &BgraRow,
                           &Yuy2Row);
        }
    }
}

#endif

#if KESTROM_BENCH_SWSCALE

void RegisterSwscale(const std::string& caseName, AVPixelFormat from, AVPixelFormat to, bool fullRange) {
    const BenchCase& c = FindCase(caseName);
    RegisterForSizes(caseName, "swscale", [=, &c](benchmark::State& state, FrameSize size) {
        // Source and destination have the same size, so only the pixel format changes. The context
        // is made outside the timing loop and its cost is not measured.
        SwsContext* context = sws_getContext(size.width, size.height, from, size.width, size.height, to, SWS_POINT,
                                             nullptr, nullptr, nullptr);
        // Returns before the timing loop; there is no context to free yet.
        if (context == nullptr) {
            state.SkipWithError("sws_getContext failed");
            return;
        }
        // The YUV side's range; the RGB side is always full.
        const int yuvIsSource = from == AV_PIX_FMT_YUYV422;
        const int* table = sws_getCoefficients(SWS_CS_ITU601);
        // Ranges are 1 for full and 0 for compressed. For yuy2_to_bgra_compressed the source gets
        // 0 and the destination 1; for bgr_to_yuy2_compressed the source gets 1 and the
        // destination 0. Brightness stays at 0, and contrast and saturation at 1.0 in 16.16 fixed
        // point.
        sws_setColorspaceDetails(context, table, yuvIsSource ? fullRange : 1, table, yuvIsSource ? 1 : fullRange, 0,
                                 1 << 16, 1 << 16);
        const FrameBuffer& src = RandomBytes(static_cast<std::size_t>(c.inBytes(size.width, size.height)), 2);
        FrameBuffer& dst = Destination(static_cast<std::size_t>(c.outBytes(size.width, size.height)));
        // The case's byte functions are stride times height for these formats, so the division
        // gives the exact row stride.
        const int srcStride = static_cast<int>(c.inBytes(size.width, size.height) / size.height);
        const int dstStride = static_cast<int>(c.outBytes(size.width, size.height) / size.height);
        // Packed formats use only the first plane; the other entries stay null with stride 0.
        const std::uint8_t* srcPlanes[4] = {src.data(), nullptr, nullptr, nullptr};
        std::uint8_t* dstPlanes[4] = {dst.data(), nullptr, nullptr, nullptr};
        const int srcStrides[4] = {srcStride, 0, 0, 0};
        const int dstStrides[4] = {dstStride, 0, 0, 0};
        for (auto _ : state) {
            // The slice starts at row 0 and spans the full height, so one call converts the whole
            // frame.
            sws_scale(context, srcPlanes, srcStrides, 0, size.height, dstPlanes, dstStrides);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
        sws_freeContext(context);
        CountFrames(state, c, size);
    });
}

void RegisterSwscaleBenchmarks() {
    RegisterSwscale("yuy2_to_bgra_full", AV_PIX_FMT_YUYV422, AV_PIX_FMT_BGRA, true);
    RegisterSwscale("yuy2_to_bgra_compressed", AV_PIX_FMT_YUYV422, AV_PIX_FMT_BGRA, false);
    // No chroma choice is passed to swscale, so the three names of a range repeat the same
    // conversion, one beside each kernel variant.
    for (const char* chroma : {"left", "right", "average"}) {
        RegisterSwscale(std::string("bgr_to_yuy2_full_") + chroma, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUYV422, true);
        RegisterSwscale(std::string("bgr_to_yuy2_compressed_") + chroma, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUYV422, false);
    }
}

#endif

}  // namespace

// Defined even when neither library is built in, because main calls it unconditionally; it then
// registers nothing.
void RegisterOtherLibraryBenchmarks() {
#if KESTROM_BENCH_LIBYUV
    RegisterLibyuvBenchmarks();
#endif
#if KESTROM_BENCH_SWSCALE
    RegisterSwscaleBenchmarks();
#endif
}

}  // namespace kestrom::bench
