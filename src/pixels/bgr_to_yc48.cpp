#include "pixels/bgr_to_yc48.hpp"

#include <cstddef>

#include "pixels/cpu_features.hpp"
#include "pixels/frame_rows.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/bgr_to_yc48_rows.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

void WriteInt16(std::uint8_t* p, std::int32_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    p[0] = static_cast<std::uint8_t>(bits & 0xFF);
    p[1] = static_cast<std::uint8_t>(bits >> 8);
}

}  // namespace

// Each term is shifted on its own (arithmetically, rounding toward minus
// infinity) before the three are added. White gives Y 4096; Cb and Cr stay
// within -2048..2048, so no clamp is needed.
void BgrToYc48RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, src += 3, dst += 6) {
        const std::int32_t b = src[0];
        const std::int32_t g = src[1];
        const std::int32_t r = src[2];
        const std::int32_t y = ((4918 * r + 354) >> 10) + ((9655 * g + 585) >> 10) + ((1875 * b + 523) >> 10);
        const std::int32_t cb = ((240 - 2775 * r) >> 10) + ((515 - 5449 * g) >> 10) + ((8224 * b + 256) >> 10);
        const std::int32_t cr = ((8224 * r + 256) >> 10) + ((110 - 6887 * g) >> 10) + ((646 - 1337 * b) >> 10);
        WriteInt16(dst, y);
        WriteInt16(dst + 2, cb);
        WriteInt16(dst + 4, cr);
    }
}

namespace {

// The row routine of the public conversion, by the instruction set chosen
// for this process.
BgrToYc48Row SelectBgrToYc48Row() {
#if KESTROM_KERNELS_X86
    switch (ActiveKernelIsa()) {
        case KernelIsa::Avx512: return &BgrToYc48RowAvx512;
        case KernelIsa::Avx2: return &BgrToYc48RowAvx2;
        case KernelIsa::Sse2: return &BgrToYc48RowSse2;
        case KernelIsa::Reference: break;
    }
#endif
    return &BgrToYc48RowReference;
}

bool ConvertFrame(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                  std::int32_t height, BgrToYc48Row row) {
    return ConvertRows(src, dst, width, height, BgrStride(width), Yc48Stride(width), row);
}

}  // namespace

bool BgrToYc48(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
               std::int32_t height) {
    return ConvertFrame(src, dst, width, height, SelectBgrToYc48Row());
}

bool BgrToYc48Reference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                        std::int32_t height) {
    return ConvertFrame(src, dst, width, height, &BgrToYc48RowReference);
}

}  // namespace kestrom::aviutl::plugins::kernels
