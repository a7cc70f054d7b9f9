// Frames read in order on the path Others (a system video decompressor),
// through the test input plug-in and a decompressor installed in this
// process that copies each coded frame into the output form it accepted
// (a decoder of no cost of its own, so that the library's part shows).
// Beside each read, by hand: the steps a read took before random access
// and the caller's frame being written only after a successful decode
// (the plug-in's delivery, the decode straight into the caller's frame, the
// flip in place for bottom-up output), and the steps a read takes now (the
// decode into a buffer of its own, then one conversion into the caller's
// frame). The read beside the second shows what the bookkeeping of the
// last decoded frame costs; beside the first, what the whole change costs.

#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "pixels/dib_to_bgra.hpp"
#include "pixels/flip_rows.hpp"
#include "pixels/frame_layouts.hpp"
#include "plugin_abi/input_plugin_abi.hpp"
#include "support/test_input_dll.hpp"
#include "support/test_decompressor.hpp"
#include "wine_bench_timing.hpp"

namespace kestrom::bench {
namespace {

using namespace kestrom::aviutl::plugins;
namespace abi = kestrom::aviutl::plugins::abi;

constexpr DWORD kHandler = mmioFOURCC('K', 'B', 'C', 'P');
constexpr int kBurst = 8;

// The one output form the decompressor accepts.
WORD acceptedBits = 32;
bool acceptsTopDown = true;

LRESULT CALLBACK CopyingDriverProc(DWORD_PTR id, HDRVR, UINT message, LPARAM lParam1, LPARAM lParam2) {
    switch (message) {
        case ICM_DECOMPRESS_QUERY: {
            const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(lParam1);
            const auto* out = reinterpret_cast<const BITMAPINFOHEADER*>(lParam2);
            if (in == nullptr || in->biCompression != kHandler) return ICERR_BADFORMAT;
            if (out == nullptr) return ICERR_OK;
            return out->biBitCount == acceptedBits && (out->biHeight < 0) == acceptsTopDown ? ICERR_OK
                                                                                            : ICERR_BADFORMAT;
        }
        case ICM_DECOMPRESS_BEGIN:
        case ICM_DECOMPRESS_END: return ICERR_OK;
        case ICM_DECOMPRESS: {
            // The coded frame is the picture's rows top-down in the output's
            // pixel layout; written in the output's row order.
            testing::WriteTopDownRows(*reinterpret_cast<const ICDECOMPRESS*>(lParam1));
            return ICERR_OK;
        }
        default: return testing::AnswerDriverMessage(kHandler, id, message, lParam1, lParam2);
    }
}

struct DecodedCase {
    const char* name;
    WORD bits;
    bool topDown;
    kernels::DibPixelFormat pixels;  // how the library converts that form
};

void RunDecodedCase(const DecodedCase& c, std::int32_t width, std::int32_t height, int rounds) {
    acceptedBits = c.bits;
    acceptsTopDown = c.topDown;
    testing::TestInputDll dll;
    const std::wstring& path = dll.Path();
    const HMODULE module = dll.Module();
    testing::TestInputControl& control = dll.Control();

    // Four different coded frames, served in turn.
    constexpr int kStored = 4;
    const std::size_t frameBytes = static_cast<std::size_t>(testing::DibRowBytes(c.bits, width)) * height;
    std::vector<std::uint8_t> frames(frameBytes * kStored);
    std::mt19937 engine(11);
    for (auto& b : frames) b = static_cast<std::uint8_t>(engine());

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = kHandler;
    header.biSizeImage = static_cast<DWORD>(frameBytes);
    control.mediaTypeFlags = 1;
    control.provideImageFormat = true;
    std::memcpy(control.imageFormat, &header, sizeof header);
    control.imageFormatSize = sizeof header;
    control.frameData = frames.data();
    control.frameBytes = static_cast<std::int32_t>(frameBytes);
    control.frameStride = control.frameBytes;
    control.frameCountStored = kStored;
    control.frameCount = 1 << 30;

    {
        InputPlugin plugin(path.c_str());
        if (!plugin.OpenMediaFile(L"bench.tst")) throw std::runtime_error("no decompressor for the bench file");
        const auto getTable = reinterpret_cast<abi::GetInputPluginTableFunc>(
            reinterpret_cast<void*>(::GetProcAddress(module, abi::kGetInputPluginTableName)));
        abi::INPUT_PLUGIN_TABLE* table = getTable();
        abi::INPUT_HANDLE handle = table->openFunc("bench-direct.tst");

        // The same decompressor, by hand.
        BITMAPINFOHEADER output{};
        output.biSize = sizeof output;
        output.biWidth = width;
        output.biHeight = c.topDown ? -height : height;
        output.biPlanes = 1;
        output.biBitCount = c.bits;
        output.biSizeImage = static_cast<DWORD>(frameBytes);
        HIC hic = ::ICLocate(ICTYPE_VIDEO, kHandler, &header, &output, ICMODE_DECOMPRESS);
        if (hic == nullptr || ICDecompressBegin(hic, &header, &output) != ICERR_OK) {
            throw std::runtime_error("the decompressor refused the bench formats by hand");
        }
        std::vector<std::uint8_t> decoded(frameBytes);
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(kernels::DibStride(48, width)) * height);
        std::vector<std::uint8_t> callers(static_cast<std::size_t>(kernels::BgraStride(width)) * height);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(kernels::BgraStride(width)));
        const kernels::DibSource decodedSource{decoded, {}, width, height, c.topDown, c.pixels};

        std::int32_t nextRead = 0, nextBefore = 0, nextNow = 0;
        const auto deliver = [&](std::int32_t& next) {
            if (table->readVideoFunc(handle, next++, raw.data()) <= 0) throw std::runtime_error("no frame");
        };
        // Each body reads a burst of frames in a row, so that what the body
        // before it left in the caches weighs on all alike.
        const auto burst = [](auto body) {
            return [body] {
                for (int i = 0; i < kBurst; ++i) body();
            };
        };
        std::vector<double> best = BestOfRounds(
            {burst([&] {
                 if (plugin.ReadMediaFileImage(nextRead++) == nullptr) throw std::runtime_error("the read failed");
             }),
             burst([&] {
                 deliver(nextBefore);
                 if (ICDecompress(hic, 0, &header, raw.data(), &output, callers.data()) != ICERR_OK) {
                     throw std::runtime_error("the decode failed");
                 }
                 if (!c.topDown) kernels::FlipRowsInPlace(callers, kernels::BgraStride(width), height, row);
             }),
             burst([&] {
                 deliver(nextNow);
                 if (ICDecompress(hic, 0, &header, raw.data(), &output, decoded.data()) != ICERR_OK) {
                     throw std::runtime_error("the decode failed");
                 }
                 if (!kernels::DibToBgra(decodedSource, callers)) throw std::runtime_error("the conversion failed");
             })},
            rounds);
        for (double& t : best) t /= kBurst;
        ICDecompressEnd(hic);
        ICClose(hic);
        table->closeFunc(handle);
        if (c.bits == 32) {
            std::printf("  frames in order, decompressor giving %s, %dx%d:\n"
                        "    read %.3f ms; by hand, the steps before (decode into the caller's frame%s) %.3f ms,"
                        " the steps now (decode, one conversion into the caller's frame) %.3f ms:"
                        " read / before %.2f, read / now %.2f\n",
                        c.name, width, height, best[0], c.topDown ? "" : ", flip in place", best[1], best[2],
                        best[0] / best[1], best[0] / best[2]);
        } else {
            std::printf("  frames in order, decompressor giving %s, %dx%d (opened no file before):\n"
                        "    read %.3f ms; by hand (decode, one conversion into the caller's frame) %.3f ms:"
                        " read / by hand %.2f\n",
                        c.name, width, height, best[0], best[2], best[0] / best[2]);
        }
    }
}

}  // namespace

void RunDecodedReadBenchmarks(int rounds) {
    using kernels::DibPixelFormat;
    if (!testing::InstallDecompressor(kHandler, &CopyingDriverProc)) {
        throw std::runtime_error("the bench decompressor does not install");
    }
    const DecodedCase cases[] = {
        {"32-bit top-down", 32, true, DibPixelFormat::Argb32},
        {"32-bit bottom-up", 32, false, DibPixelFormat::Argb32},
        {"24-bit bottom-up", 24, false, DibPixelFormat::Rgb24},
    };
    // A frame whose buffers fit in the caches, and one whose buffers do not.
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
        for (const DecodedCase& c : cases) RunDecodedCase(c, w, h, rounds);
    }
    ICRemove(ICTYPE_VIDEO, kHandler, 0);
}

}  // namespace kestrom::bench
