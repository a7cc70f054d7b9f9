#include "pixels/bgr_to_yuy2.hpp"

#include <cstddef>

#include "pixels/cpu_features.hpp"
#include "pixels/frame_rows.hpp"
#include "pixels/bgr_to_yuy2_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

struct Bgr {
    std::int32_t b, g, r;
};

// Every numerator is >= 0 for 8-bit inputs, so the truncating divisions round
// down; the ranges stay within 0..255 and no clamp is needed.
std::int32_t Luma(const Bgr& p, Yuy2Range range) {
    if (range == Yuy2Range::Compressed) return (98 * p.b + 504 * p.g + 257 * p.r + 16500) / 1000;
    return (114 * p.b + 587 * p.g + 299 * p.r + 500) / 1000;
}

// `s` is the chroma source at double scale (twice one pixel, or the sum of both).
std::int32_t ChromaU(const Bgr& s, Yuy2Range range) {
    if (range == Yuy2Range::Compressed) return (439 * s.b - 291 * s.g - 148 * s.r + 257000) / 2000;
    return ((s.b + 512) * 500 - 331 * s.g - 169 * s.r) / 2000;
}

std::int32_t ChromaV(const Bgr& s, Yuy2Range range) {
    if (range == Yuy2Range::Compressed) return (439 * s.r - 368 * s.g - 71 * s.b + 257000) / 2000;
    return ((s.r + 512) * 500 - 419 * s.g - 81 * s.b) / 2000;
}

Bgr ChromaSource(const Bgr& left, const Bgr& right, Yuy2Chroma chroma) {
    switch (chroma) {
        case Yuy2Chroma::Right: return {2 * right.b, 2 * right.g, 2 * right.r};
        case Yuy2Chroma::Average: return {left.b + right.b, left.g + right.g, left.r + right.r};
        case Yuy2Chroma::Left: break;
    }
    return {2 * left.b, 2 * left.g, 2 * left.r};
}

}  // namespace

void BgrToYuy2RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Yuy2Range range,
                           Yuy2Chroma chroma) {
    for (std::int32_t x = 0; x < width; x += 2, dst += 4) {
        const std::uint8_t* p = src + 3 * static_cast<std::size_t>(x);
        const Bgr left{p[0], p[1], p[2]};
        // The last pixel of an odd width stands in for its missing partner.
        const Bgr right = x == width - 1 ? left : Bgr{p[3], p[4], p[5]};
        const Bgr sums = ChromaSource(left, right, chroma);
        dst[0] = static_cast<std::uint8_t>(Luma(left, range));
        dst[1] = static_cast<std::uint8_t>(ChromaU(sums, range));
        dst[2] = static_cast<std::uint8_t>(Luma(right, range));
        dst[3] = static_cast<std::uint8_t>(ChromaV(sums, range));
    }
}

namespace {

// The row routine of the public conversion, by the instruction set chosen
// for this process.
BgrToYuy2Row SelectBgrToYuy2Row() {
#if KESTROM_KERNELS_X86
    switch (ActiveKernelIsa()) {
        case KernelIsa::Avx512: return &BgrToYuy2RowAvx512;
        case KernelIsa::Avx2: return &BgrToYuy2RowAvx2;
        case KernelIsa::Sse2: return &BgrToYuy2RowSse2;
        case KernelIsa::Reference: break;
    }
#endif
    return &BgrToYuy2RowReference;
}

bool ConvertFrame(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                  std::int32_t height, Yuy2Range range, Yuy2Chroma chroma, BgrToYuy2Row row) {
    return ConvertRows(src, dst, width, height, BgrStride(width), Yuy2Stride(width), row, range, chroma);
}

}  // namespace

bool BgrToYuy2(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
               std::int32_t height, Yuy2Range range, Yuy2Chroma chroma) {
    return ConvertFrame(src, dst, width, height, range, chroma, SelectBgrToYuy2Row());
}

bool BgrToYuy2Reference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                        std::int32_t height, Yuy2Range range, Yuy2Chroma chroma) {
    return ConvertFrame(src, dst, width, height, range, chroma, &BgrToYuy2RowReference);
}

}  // namespace kestrom::aviutl::plugins::kernels
