/*
 * Appends one row per conversion to a caller's table, so that a fast version and its reference can
 * be run through the same call and compared. Each row holds a name, two functions giving the
 * source and destination bytes of a row of a given width, then the fast call and the reference
 * call. The lambdas share one parameter list and drop the second and fourth arguments, which the
 * conversions don't take.
 */
#pragma once

// The conversions of 16-bit-channel frames (PA64, HF64) and of 16-bit
// samples, as rows of the table in kernel_cases.hpp. A sample run of
// `width * height` samples stands in for a frame.

#include <cstdint>

#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_pa64.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/hf64_to_bgra.hpp"
#include "pixels/pa64_to_bgra.hpp"
#include "pixels/pcm16_to_float.hpp"

namespace kestrom::aviutl::plugins::kernels::testing_support {

inline std::int64_t Rgba64Row(std::int64_t w) { return Rgba64Stride(w); }
// Together with FloatRun this sizes a row of samples: 6 of them take 12 bytes as input and 24 as
// output.
inline std::int64_t Pcm16Run(std::int64_t w) { return 2 * w; }
inline std::int64_t FloatRun(std::int64_t w) { return 4 * w; }

// `Cases`: the table of kernel_cases.hpp.
template <typename Cases>
void AddWideFormatCases(Cases& cases) {
    cases.push_back({"Pa64ToBgra", &Rgba64Row, &BgraStride,
                     [](auto src, auto, auto dst, auto w, auto h) { return Pa64ToBgra(src, dst, w, h); },
                     [](auto src, auto, auto dst, auto w, auto h) { return Pa64ToBgraReference(src, dst, w, h); }});
    cases.push_back({"Hf64ToBgra", &Rgba64Row, &BgraStride,
                     [](auto src, auto, auto dst, auto w, auto h) { return Hf64ToBgra(src, dst, w, h); },
                     [](auto src, auto, auto dst, auto w, auto h) { return Hf64ToBgraReference(src, dst, w, h); }});
    cases.push_back({"BgrToPa64", &BgrStride, &Rgba64Row,
                     [](auto src, auto, auto dst, auto w, auto h) { return BgrToPa64(src, dst, w, h); },
                     [](auto src, auto, auto dst, auto w, auto h) { return BgrToPa64Reference(src, dst, w, h); }});
    cases.push_back({"BgrToHf64", &BgrStride, &Rgba64Row,
                     [](auto src, auto, auto dst, auto w, auto h) { return BgrToHf64(src, dst, w, h); },
                     [](auto src, auto, auto dst, auto w, auto h) { return BgrToHf64Reference(src, dst, w, h); }});
    cases.push_back({"Pcm16ToFloat", &Pcm16Run, &FloatRun,
                     [](auto src, auto, auto dst, auto w, auto h) {
                         // Widening w first makes the product 64-bit: 65536 by 65536 in 32-bit
                         // sizes would overflow before it became the count.
                         return Pcm16ToFloat(src, dst, std::int64_t{w} * h);
                     },
                     [](auto src, auto, auto dst, auto w, auto h) {
                         return Pcm16ToFloatReference(src, dst, std::int64_t{w} * h);
                     }});
}

}  // namespace kestrom::aviutl::plugins::kernels::testing_support
