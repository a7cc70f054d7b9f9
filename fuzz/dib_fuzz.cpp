// DIB classification and conversion as the RGB frame path drives them: a
// format block of any bytes and any claimed size is classified, and the
// pixels of any dimensions are converted with the palette the block holds.
// The public conversion, in every instruction set the processor has, must
// equal the reference one, and a refused conversion must leave the
// destination untouched.

#include <array>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_bytes.hpp"
#include "kernel_sets.hpp"
#include "pixels/dib_pixel_format.hpp"
#include "pixels/dib_to_bgra.hpp"
#include "pixels/frame_layouts.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using kestrom::fuzz::Fail;
using kestrom::fuzz::FuzzBytes;

constexpr std::size_t kHeaderBytes = 40;  // a BITMAPINFOHEADER is always readable

constexpr std::array<DibPixelFormat, 10> kFormats{
    DibPixelFormat::Undefined, DibPixelFormat::Indexed1, DibPixelFormat::Indexed4, DibPixelFormat::Indexed8,
    DibPixelFormat::Rgb555,    DibPixelFormat::Rgb565,   DibPixelFormat::Argb1555, DibPixelFormat::Rgb24,
    DibPixelFormat::Rgb32,     DibPixelFormat::Argb32};

std::uint32_t ReadUInt32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool IsIndexed(DibPixelFormat format) {
    return format == DibPixelFormat::Indexed1 || format == DibPixelFormat::Indexed4 ||
           format == DibPixelFormat::Indexed8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);

    // The format block: the plug-in's bytes, at least a header long, and a
    // claimed size that never exceeds what is really there.
    const std::size_t blockBytes = in.TakeUInt16() % 1200;
    std::vector<std::uint8_t> block = in.TakeBytes(blockBytes);
    if (block.size() < kHeaderBytes) block.resize(kHeaderBytes);
    const std::uint32_t infoSize = in.TakeUInt32() % (block.size() + 1);
    const DibPixelFormat classified = CalcPixelFormat(block.data(), infoSize);
    if (CalcPixelFormat(block.data(), infoSize) != classified) Fail("classification is not repeatable");

    const std::uint32_t biSize = ReadUInt32(block.data());
    const std::uint16_t bitCount = static_cast<std::uint16_t>(block[14] | block[15] << 8);
    if (IsIndexed(classified)) {
        // A palette format must have its whole table inside the claimed block.
        if (static_cast<std::uint64_t>(biSize) + (4ull << DibBitsPerPixel(classified)) > infoSize) {
            Fail("an indexed format was accepted without its whole palette");
        }
    }
    if (classified != DibPixelFormat::Undefined && bitCount != 0 &&
        DibBitsPerPixel(classified) != static_cast<std::int32_t>(bitCount)) {
        Fail("the classified format does not have the header's bit count");
    }

    // Mostly the classified format, as the library uses it; sometimes any
    // format, so that every row routine meets palettes of every length.
    const std::uint8_t formatChoice = in.TakeByte();
    const DibPixelFormat format = (formatChoice & 0x80) != 0 ? kFormats[formatChoice % kFormats.size()] : classified;

    DibSource source;
    source.width = in.TakeDimension();
    source.height = in.TakeDimension();
    // The kernels walk every row even when rows are empty (width 0), which
    // takes seconds for heights near 2^31; such frames are cut short here
    // so that the run stays fast. The size checks still meet every width.
    if (source.width == 0) source.height = std::min(source.height, kestrom::fuzz::kMaxEmptyRows);
    source.topDown = (in.TakeByte() & 1) != 0;
    source.format = format;
    std::vector<std::uint8_t> palette;
    if (IsIndexed(classified) && format == classified) {
        source.palette = std::span<const std::uint8_t>(block).subspan(biSize, std::size_t{4} << bitCount);
    } else {
        palette = in.TakeBytes(in.TakeUInt16() % 1100);
        source.palette = palette;
    }
    const std::int64_t needed = kestrom::fuzz::FrameBytes(BgraStride(source.width), source.height);
    const std::size_t dstBytes = kestrom::fuzz::PickDestinationSize(in, needed);
    const std::vector<std::uint8_t> pixels = in.TakeRest();
    source.pixels = pixels;

    std::vector<std::uint8_t> reference = kestrom::fuzz::Untouched(dstBytes);
    const bool converted = DibToBgraReference(source, reference);
    if (!converted && reference != kestrom::fuzz::Untouched(dstBytes)) Fail("a refused conversion wrote");
    kestrom::fuzz::ForEachKernelSet([&] {
        std::vector<std::uint8_t> fast = kestrom::fuzz::Untouched(dstBytes);
        if (DibToBgra(source, fast) != converted) Fail("public and reference conversions disagree");
        if (fast != reference) Fail("public and reference conversions wrote different bytes");
    });
    return 0;
}
