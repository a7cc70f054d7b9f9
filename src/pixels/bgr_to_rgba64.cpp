// BgrToPa64 and BgrToHf64: the same walk over the hand-over frame, one
// 16-bit value per 8-bit level.

#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_pa64.hpp"
#include "pixels/bgr_to_rgba64_rows.hpp"
#include "pixels/cpu_features.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/frame_rows.hpp"
#include "pixels/half_float_bits.hpp"

namespace kestrom::aviutl::plugins::kernels {
namespace {

// Low byte first on any machine. The value must fit 16 bits; higher bits are dropped.
void PutUInt16(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value & 0xFF);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

// The source holds B, G, R, so src[2] is red and goes first. Alpha passes through `value` as well,
// so `value` must map 255 to the format's opaque level. Only the 3 x width pixel bytes are read,
// not the row's padding.
template <typename Value>
void ExpandRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width, Value value) {
    for (std::int32_t x = 0; x < width; ++x, src += 3, dst += 8) {
        PutUInt16(dst, value(src[2]));
        PutUInt16(dst + 2, value(src[1]));
        PutUInt16(dst + 4, value(src[0]));
        PutUInt16(dst + 6, value(255));
    }
}

}  // namespace

void BgrToPa64RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    // 257 is 0x101, so the level lands in both bytes: 128 becomes 0x8080, or 32896.
    ExpandRow(src, dst, width, [](std::uint32_t v) { return v * 257; });
}

void BgrToHf64RowReference(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    // The index comes from a byte or is 255, so it stays within the 256 levels. Level 128 gives
    // 0x3804, stored as 04 38.
    ExpandRow(src, dst, width, [](std::uint32_t v) { return std::uint32_t{kHalfOfLevel[v]}; });
}

namespace {

// The row routines of the public conversions, by the instruction set chosen
// for this process.
struct Rows {
    // Filled by position: the reference first, then the three from KESTROM_FAST_ROWS in this
    // order. All have the same type, so the compiler would not notice a swap.
    BgrToRgba64Row reference, sse2, avx2, avx512;
};

// Where the x86 kernels are not built, the other three are null; the switch is left out under the
// same condition, so none of them can be returned.
BgrToRgba64Row SelectRow(const Rows& rows) {
#if KESTROM_KERNELS_X86
    switch (ActiveKernelIsa()) {
        case KernelIsa::Avx512: return rows.avx512;
        case KernelIsa::Avx2: return rows.avx2;
        case KernelIsa::Sse2: return rows.sse2;
        case KernelIsa::Reference: break;
    }
#endif
    return rows.reference;
}

// Serves both formats, since each writes 8 bytes per pixel; only the row routine differs.
bool ConvertFrame(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                  std::int32_t height, BgrToRgba64Row row) {
    return ConvertRows(src, dst, width, height, BgrStride(width), Rgba64Stride(width), row);
}

#if KESTROM_KERNELS_X86
// Pastes the suffixes onto the row's name: BgrToPa64Row gives &BgrToPa64RowSse2, &BgrToPa64RowAvx2
// and &BgrToPa64RowAvx512.
#define KESTROM_FAST_ROWS(name) &name##Sse2, &name##Avx2, &name##Avx512
#else
#define KESTROM_FAST_ROWS(name) nullptr, nullptr, nullptr
#endif

}  // namespace

bool BgrToPa64(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
               std::int32_t height) {
    return ConvertFrame(src, dst, width, height,
                        SelectRow({&BgrToPa64RowReference, KESTROM_FAST_ROWS(BgrToPa64Row)}));
}

bool BgrToPa64Reference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                        std::int32_t height) {
    // Goes past SelectRow(), so the same row code runs whatever instruction set is active.
    return ConvertFrame(src, dst, width, height, &BgrToPa64RowReference);
}

bool BgrToHf64(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
               std::int32_t height) {
    // The reference row and the macro's argument must name the same format, or the output would
    // change with the processor.
    return ConvertFrame(src, dst, width, height,
                        SelectRow({&BgrToHf64RowReference, KESTROM_FAST_ROWS(BgrToHf64Row)}));
}

bool BgrToHf64Reference(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t width,
                        std::int32_t height) {
    return ConvertFrame(src, dst, width, height, &BgrToHf64RowReference);
}

}  // namespace kestrom::aviutl::plugins::kernels
