// A whole frame read (InputPlugin::ReadMediaFileImage) through the test
// input plug-in serving one frame from memory, beside the same two steps
// done by hand: the plug-in's delivery, called directly, then the conversion
// kernel on what it delivered. The difference is the library's own cost per
// frame, shown relative to the kernel alone. Then the same with a plug-in
// that delivers nothing (the read converts what its buffer holds), beside
// the kernel alone: the library's cost without the plug-in's copy.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

#include "pixels/dib_to_bgra.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/yuy2_to_bgra.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "plugin_abi/input_plugin_abi.hpp"
#include "support/test_input_dll.hpp"
#include "wine_bench_timing.hpp"

namespace kestrom::bench {
namespace {

using namespace kestrom::aviutl::plugins;
namespace abi = kestrom::aviutl::plugins::abi;

std::vector<std::uint8_t> Noise(std::size_t size) {
    std::mt19937 engine(7);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(engine());
    return bytes;
}

struct ReadCase {
    const char* name;
    std::uint16_t bitCount;
    std::uint32_t compression;
    std::int64_t frameBytes;
    // The kernel the read runs, alone: the raw frame to the output frame.
    std::function<bool(std::span<const std::uint8_t>, std::span<std::uint8_t>)> kernel;
};

void RunReadCase(const ReadCase& c, std::int32_t width, std::int32_t height, int rounds) {
    testing::TestInputDll dll;
    const std::wstring& path = dll.Path();
    const HMODULE module = dll.Module();
    testing::TestInputControl& control = dll.Control();

    const std::vector<std::uint8_t> frame = Noise(static_cast<std::size_t>(c.frameBytes));
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;  // bottom-up for DIBs; YUY2 ignores the sign
    header.biPlanes = 1;
    header.biBitCount = c.bitCount;
    header.biCompression = c.compression;
    control.mediaTypeFlags = 1;
    control.provideImageFormat = true;
    std::memcpy(control.imageFormat, &header, sizeof header);
    control.imageFormatSize = sizeof header;
    control.frameData = frame.data();
    control.frameBytes = static_cast<std::int32_t>(frame.size());
    control.frameStride = control.frameBytes;
    control.frameCountStored = 1;
    control.frameCount = 1;

    {
        InputPlugin plugin(path.c_str());
        if (!plugin.OpenMediaFile(L"bench.tst")) throw std::runtime_error("the test input plug-in refused the file");
        // The plug-in's delivery alone, through its own table and handle.
        const auto getTable = reinterpret_cast<abi::GetInputPluginTableFunc>(
            reinterpret_cast<void*>(::GetProcAddress(module, abi::kGetInputPluginTableName)));
        abi::INPUT_PLUGIN_TABLE* table = getTable();
        abi::INPUT_HANDLE handle = table->openFunc("bench-direct.tst");
        std::vector<std::uint8_t> raw(frame.size());
        std::vector<std::uint8_t> output(static_cast<std::size_t>(kernels::BgraStride(width)) * height);

        const auto read = [&] {
            if (plugin.ReadMediaFileImage(0) == nullptr) throw std::runtime_error("the read failed");
        };
        const std::vector<double> best = BestOfRounds(
            {read,
             [&] {
                 table->readVideoFunc(handle, 0, raw.data());
                 if (!c.kernel(raw, output)) throw std::runtime_error("the kernel refused the frame");
             },
             [&] {
                 if (!c.kernel(frame, output)) throw std::runtime_error("the kernel refused the frame");
             }},
            rounds);
        control.frameData = nullptr;
        const std::vector<double> bare = BestOfRounds(
            {read,
             [&] {
                 if (!c.kernel(frame, output)) throw std::runtime_error("the kernel refused the frame");
             }},
            rounds);
        table->closeFunc(handle);
        const double kernel = best[2];
        std::printf("  frame read, %s, %dx%d:\n"
                    "    read %.3f ms, by hand (plug-in, then kernel) %.3f ms, kernel alone %.3f ms:"
                    " library %+.3f ms = %+.1f%% of the kernel\n"
                    "    with a plug-in that copies nothing: read %.3f ms, kernel alone %.3f ms:"
                    " library %+.3f ms = %+.1f%% of the kernel\n",
                    c.name, width, height, best[0], best[1], kernel, best[0] - best[1],
                    100.0 * (best[0] - best[1]) / kernel, bare[0], bare[1], bare[0] - bare[1],
                    100.0 * (bare[0] - bare[1]) / bare[1]);
    }
}

}  // namespace

void RunFrameReadBenchmarks(int rounds) {
    using kernels::DibPixelFormat;
    constexpr std::int32_t w = 1920, h = 1080;
    const ReadCase cases[] = {
        {"YUY2 to BGRA (full range)", 16, 0x32595559, kernels::Yuy2Stride(w) * h,
         [](auto src, auto dst) { return kernels::Yuy2ToBgra(src, dst, w, h, kernels::Yuy2Range::Full); }},
        {"24-bit bottom-up DIB to BGRA", 24, BI_RGB, kernels::DibStride(24, w) * h,
         [](auto src, auto dst) {
             return kernels::DibToBgra({src, {}, w, h, false, DibPixelFormat::Rgb24}, dst);
         }},
    };
    for (const ReadCase& c : cases) RunReadCase(c, w, h, rounds);
}

}  // namespace kestrom::bench
