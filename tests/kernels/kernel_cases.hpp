/*
 * Puts conversions with different parameters behind one call signature, so that a test can loop
 * over them without knowing their formats. Each entry pairs two row-size functions, from which a
 * test sizes its buffers, with two closures that run the public function and its reference on the
 * same input. Options such as range, chroma or row order are fixed inside the closures, and each
 * call of KernelCases builds a fresh table.
 */
#pragma once

// Every public conversion with a fast version, as one table: what a frame of
// a given size reads and writes, and how to run the public function and its
// reference on spans. The fast-version tests walk this table.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "pixels/dib_to_bgra.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/yc48_to_bgra.hpp"
#include "pixels/yuy2_to_bgra.hpp"
#include "pixels/bgr_to_bottom_up.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"
#include "kernels/wide_format_cases.hpp"

namespace kestrom::aviutl::plugins::kernels::testing_support {

struct KernelCase {
    std::string name;
    std::int64_t (*srcStride)(std::int64_t width);
    std::int64_t (*dstStride)(std::int64_t width);
    // Runs the conversion; `palette` is used by the indexed formats only.
    using Run = std::function<bool(std::span<const std::uint8_t> src, std::span<const std::uint8_t> palette,
                                   std::span<std::uint8_t> dst, std::int32_t width, std::int32_t height)>;
    // Both take the same arguments and return false when the conversion refuses them, so a test
    // checks the results before it compares the outputs.
    Run fast, reference;
    std::size_t paletteBytes = 0;
};

// The table stores plain function pointers, and these wrappers give each layout the exact
// signature they need.
inline std::int64_t Yuy2Row(std::int64_t w) { return Yuy2Stride(w); }
inline std::int64_t Yc48Row(std::int64_t w) { return Yc48Stride(w); }
inline std::int64_t BgraRow(std::int64_t w) { return BgraStride(w); }
inline std::int64_t BgrRow(std::int64_t w) { return BgrStride(w); }

// The bit count is a template argument because a plain function pointer cannot carry a captured
// value. &DibRow<16> thus takes the width alone, and a width of 3 gives 8 bytes.
template <int bits>
std::int64_t DibRow(std::int64_t w) {
    return DibStride(bits, w);
}

inline std::vector<KernelCase> KernelCases() {
    std::vector<KernelCase> cases;
    for (Yuy2Range range : {Yuy2Range::Full, Yuy2Range::Compressed}) {
        // The range is captured by value, since the closures are called long after the loop
        // variable is gone. The unnamed second parameter is the palette, which this conversion
        // does not need.
        cases.push_back({std::string("Yuy2ToBgra") + (range == Yuy2Range::Full ? "Full" : "Compressed"), &Yuy2Row,
                         &BgraRow,
                         [range](auto src, auto, auto dst, auto w, auto h) { return Yuy2ToBgra(src, dst, w, h, range); },
                         [range](auto src, auto, auto dst, auto w, auto h) {
                             return Yuy2ToBgraReference(src, dst, w, h, range);
                         }});
    }
    cases.push_back({"Yc48ToBgra", &Yc48Row, &BgraRow,
                     [](auto src, auto, auto dst, auto w, auto h) { return Yc48ToBgra(src, dst, w, h); },
                     [](auto src, auto, auto dst, auto w, auto h) { return Yc48ToBgraReference(src, dst, w, h); }});
    struct DibFormat {
        const char* name;
        DibPixelFormat format;
        std::int64_t (*stride)(std::int64_t);
        std::size_t paletteBytes;
    };
    // Palette sizes are four bytes per entry: 2, 16 and 256 entries give 8, 64 and 1024 bytes.
    // That covers every index the pixel bits can form, so noise is valid input for the indexed
    // formats. The other formats get an empty palette.
    const DibFormat formats[] = {
        {"Indexed1", DibPixelFormat::Indexed1, &DibRow<1>, 8},   {"Indexed4", DibPixelFormat::Indexed4, &DibRow<4>, 64},
        {"Indexed8", DibPixelFormat::Indexed8, &DibRow<8>, 1024}, {"Rgb555", DibPixelFormat::Rgb555, &DibRow<16>, 0},
        {"Rgb565", DibPixelFormat::Rgb565, &DibRow<16>, 0},       {"Argb1555", DibPixelFormat::Argb1555, &DibRow<16>, 0},
        {"Rgb24", DibPixelFormat::Rgb24, &DibRow<24>, 0},         {"Rgb32", DibPixelFormat::Rgb32, &DibRow<32>, 0},
        {"Argb32", DibPixelFormat::Argb32, &DibRow<32>, 0},
    };
    for (const DibFormat& f : formats) {
        // Both row orders are listed for each format, because the source may be stored either way
        // while the output is top-down in both cases.
        for (bool topDown : {true, false}) {
            // With this local, [=] stores just the format and the row order in each closure;
            // naming f.format inside would copy the whole table entry.
            const DibPixelFormat format = f.format;
            cases.push_back({std::string("Dib") + f.name + (topDown ? "TopDown" : "BottomUp"), f.stride, &BgraRow,
                             [=](auto src, auto palette, auto dst, auto w, auto h) {
                                 return DibToBgra({src, palette, w, h, topDown, format}, dst);
                             },
                             [=](auto src, auto palette, auto dst, auto w, auto h) {
                                 return DibToBgraReference({src, palette, w, h, topDown, format}, dst);
                             },
                             f.paletteBytes});
        }
    }
    // Source and destination have the same layout and so the same padded row size. Padding bytes
    // belong to the frame here, and a test that compares whole buffers also compares what both
    // versions leave in them.
    cases.push_back({"BgrToBottomUpBgr", &BgrRow, &BgrRow,
                     [](auto src, auto, auto dst, auto w, auto h) { return BgrToBottomUpBgr(src, dst, w, h); },
                     [](auto src, auto, auto dst, auto w, auto h) { return BgrToBottomUpBgrReference(src, dst, w, h); }});
    for (Yuy2Range range : {Yuy2Range::Full, Yuy2Range::Compressed}) {
        for (Yuy2Chroma chroma : {Yuy2Chroma::Left, Yuy2Chroma::Right, Yuy2Chroma::Average}) {
            // The name is put together from both options, so that a failure message tells which of
            // the six combinations went wrong.
            const std::string name = std::string("BgrToYuy2") + (range == Yuy2Range::Full ? "Full" : "Compressed") +
                                     (chroma == Yuy2Chroma::Left    ? "Left"
                                      : chroma == Yuy2Chroma::Right ? "Right"
                                                                    : "Average");
            cases.push_back({name, &BgrRow, &Yuy2Row,
                             [=](auto src, auto, auto dst, auto w, auto h) {
                                 return BgrToYuy2(src, dst, w, h, range, chroma);
                             },
                             [=](auto src, auto, auto dst, auto w, auto h) {
                                 return BgrToYuy2Reference(src, dst, w, h, range, chroma);
                             }});
        }
    }
    cases.push_back({"BgrToYc48", &BgrRow, &Yc48Row,
                     [](auto src, auto, auto dst, auto w, auto h) { return BgrToYc48(src, dst, w, h); },
                     [](auto src, auto, auto dst, auto w, auto h) { return BgrToYc48Reference(src, dst, w, h); }});
    // Up to here the table holds 29 cases: 2 from YUY2, 1 from YC48, 9 DIB formats in 2 row
    // orders, 1 to bottom-up BGR, 6 to YUY2 and 1 to YC48.
    AddWideFormatCases(cases);
    return cases;
}

}  // namespace kestrom::aviutl::plugins::kernels::testing_support
